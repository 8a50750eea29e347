#pragma once
// Reads a skin file into a screen: one object per line, fields split at ","
// and ";", a table of id names so that lines can name their commands.

#include "platform/base/String.h"
#include "platform/base/StringTokenizer.h"

class bScreen;

class bScreenSkin {
public:
    enum { MAX_NAMES = 256 };

    bScreenSkin();

    void addID(const Osp::Base::String& name, int id);
    int getID(const Osp::Base::String& name) const;  // 0 when not registered
    // The next field, trimmed and without surrounding double quotes; false (and
    // an empty field) at the end of the line.
    bool readTok(Osp::Base::Utility::StringTokenizer& fields, Osp::Base::String& field);
    // False, with the screen untouched, when the file cannot be opened.
    virtual bool load(bScreen& screen, const Osp::Base::String& path);

    int count() const { return m_count; }

    Osp::Base::String m_names[MAX_NAMES];
    int m_ids[MAX_NAMES] = {};

private:
    void loadLine(bScreen& screen, const Osp::Base::String& line);
    int readId(Osp::Base::Utility::StringTokenizer& fields);
    bool readNumber(Osp::Base::Utility::StringTokenizer& fields, int& value);

    int m_count = 0;
};
