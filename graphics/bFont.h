#pragma once
// A font described by a font file path, a pixel size and two style flags. The
// platform font is made on first use and kept until done() or init().

#include "platform/base/String.h"
#include "platform/graphics/Font.h"

class bFont {
public:
    bFont(int size, bool bold, bool italic);
    bFont(const Osp::Base::String& name, int size, bool bold, bool italic);
    ~bFont();
    bFont(const bFont&) = delete;
    bFont& operator=(const bFont&) = delete;

    void init(const Osp::Base::String& name, int size, bool bold, bool italic);
    bool check();                 // makes the platform font when there is none yet
    Osp::Graphics::Font* font();  // check(), then the platform font (owned here)
    void done();                  // drops the platform font; the next font() makes it again

    // The platform style word: 1 plain or 3 bold, ORed with 4 for italic.
    int styleWord() const;

    // Parses "major.minor.patch" (missing parts are 0, the scan stops at the
    // first character that is neither a digit nor a dot) and tells whether
    // fonts may be loaded from files on that platform version (newer than 1.0.1).
    static bool versionAllowsFontFile(const Osp::Base::String& version);

    Osp::Graphics::Font* m_font = nullptr;
    Osp::Base::String m_name;
    int m_size = 0;
    bool m_bold = false;
    bool m_italic = false;
};
