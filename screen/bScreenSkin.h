#pragma once
// Reads a skin file into a screen: one object per line, fields split at ","
// and ";", a table of id names so that lines can name their commands. A line
// that cannot be used as written (an unknown keyword, a field that is not a
// number, a line cut short, an image that does not load) still gives what it
// can, and one warning naming the file, the line and the reasons.

#include "platform/base/String.h"
#include "platform/base/StringTokenizer.h"

class bPixmap;
class bScreen;

class bScreenSkin {
public:
    enum { MAX_NAMES = 256 };

    bScreenSkin();
    // Virtual, as load() is: a derived skin reader may be destroyed through bScreenSkin*.
    virtual ~bScreenSkin() = default;
    bScreenSkin(const bScreenSkin&) = default;
    bScreenSkin& operator=(const bScreenSkin&) = default;

    void addID(const Osp::Base::String& name, int id);
    int getID(const Osp::Base::String& name) const;  // 0 when not registered
    // The next field, trimmed and without surrounding double quotes; false (and
    // an empty field) at the end of the line.
    bool readTok(Osp::Base::Utility::StringTokenizer& fields, Osp::Base::String& field);
    // False, with the screen untouched, when the file cannot be opened.
    virtual bool load(bScreen& screen, const Osp::Base::String& path);

    int count() const { return m_count; }
    int warnings() const { return m_warnings; }  // lines warned about by the last load

    int m_count = 0;
    Osp::Base::String m_names[MAX_NAMES];
    int m_ids[MAX_NAMES] = {};

private:
    void loadLine(bScreen& screen, const Osp::Base::String& line);
    void loadButton(bScreen& screen, Osp::Base::Utility::StringTokenizer& fields);
    void loadSlider(bScreen& screen, Osp::Base::Utility::StringTokenizer& fields);
    void loadText(bScreen& screen, Osp::Base::Utility::StringTokenizer& fields);
    void loadList(bScreen& screen, Osp::Base::Utility::StringTokenizer& fields);
    // The readers note on the line being loaded why a field cannot be used as
    // written; a required field that is absent cuts the line short.
    int readId(Osp::Base::Utility::StringTokenizer& fields, const char* name, bool required);
    bool readNumber(Osp::Base::Utility::StringTokenizer& fields, int& value, const char* name, bool required);
    bool readPath(Osp::Base::Utility::StringTokenizer& fields, Osp::Base::String& path, const char* name,
                  bool required);
    void checkImage(const bPixmap& image, const Osp::Base::String& path, const char* name);
    void note(const Osp::Base::String& reason);
    void warnLine();

    Osp::Base::String m_path;     // of the file being loaded
    int m_lineNumber = 0;         // of the line being loaded, from 1
    Osp::Base::String m_reasons;  // what is wrong with it, "; " between reasons
    bool m_cutShort = false;      // a required field is missing
    int m_warnings = 0;
};
