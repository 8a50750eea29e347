/*
 * Holds a font description and turns it into a platform font on demand: font() goes through
 * check(), which builds the font once and then reuses it. check() does not compare an existing
 * font with the description, so init() first calls done() to make new values take effect. Pointers
 * handed out by font() dangle after either call.
 */
#include "graphics/bFont.h"

#include "platform/io/File.h"
#include "platform/system/SystemInfo.h"

using Osp::Base::String;

bFont::bFont(int size, bool bold, bool italic) : m_size(size), m_bold(bold), m_italic(italic) {}

bFont::bFont(const String& name, int size, bool bold, bool italic)
    : m_name(name), m_size(size), m_bold(bold), m_italic(italic)
{}

bFont::~bFont() { delete m_font; }

void bFont::init(const String& name, int size, bool bold, bool italic)
{
    done();
    m_name = name;
    m_size = size;
    m_bold = bold;
    m_italic = italic;
}

// Bold italic gives 3 | 4 = 7, and italic alone 1 | 4 = 5.
int bFont::styleWord() const
{
    int style = m_bold ? 3 : 1;
    if (m_italic) style |= 4;
    return style;
}

bool bFont::versionAllowsFontFile(const String& version)
{
    int parts[3] = {0, 0, 0};
    int current = 0;
    for (int i = 0; current < 3 && i < version.GetLength(); ++i) {
        const char16_t c = version[i];
        if (c >= u'0' && c <= u'9') {
            // Saturate rather than overflow on absurdly long digit runs.
            if (parts[current] < 100000000) parts[current] = parts[current] * 10 + (c - u'0');
        } else if (c == u'.') {
            ++current;
        } else {
            break;
        }
    }
    // "1.0.1" is refused, while "1.0.2" passes on its patch number and "1.1" on its minor number.
    return parts[0] > 1 || parts[1] > 0 || parts[2] > 1;
}

bool bFont::check()
{
    if (m_font) return true;
    bool useFile = false;
    // The version is asked for only when the file exists; otherwise the font is built from style
    // and size alone.
    if (!m_name.IsEmpty() && Osp::Io::File::IsFileExist(m_name)) {
        String version;
        Osp::System::SystemInfo::GetValue(String("PlatformVersion"), version);
        useFile = versionAllowsFontFile(version);
    }
    m_font = new Osp::Graphics::Font;
    if (useFile) m_font->Construct(m_name, styleWord(), m_size);
    else m_font->Construct(styleWord(), m_size);
    return m_font != nullptr;
}

Osp::Graphics::Font* bFont::font()
{
    check();
    return m_font;
}

void bFont::done()
{
    delete m_font;
    m_font = nullptr;
}
