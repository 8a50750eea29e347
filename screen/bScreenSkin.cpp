/*
 * Fills a screen from a text skin, one object to a line. load() passes each line to loadLine(),
 * which splits it at commas and semicolons and picks a loader by the first field. The loaders take
 * the remaining fields strictly in order through readId(), readNumber() and readPath(), so the
 * order of these calls is the file format. Problems in a line do not stop the load: note() gathers
 * them in m_reasons and warnLine() reports them as one warning per line. Names for ids have to be
 * registered with addID() before load(), since readId() resolves them as it reads.
 */
#include "screen/bScreenSkin.h"

#include "core/bShell.h"
#include "graphics/bPixmap.h"
#include "platform/base/Number.h"
#include "screen/bScreen.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "util/bFile.h"

using Osp::Base::E_SUCCESS;
using Osp::Base::Integer;
using Osp::Base::String;
using Osp::Base::Utility::StringTokenizer;

namespace {

const int DEFAULT_TEXT_ALIGN = 1;
// Used only for a size that does not decode; a text line without a size never reaches setFont().
const int DEFAULT_TEXT_FONT_SIZE = 12;
const int DEFAULT_LIST_CAPACITY = 10;
const int DEFAULT_LIST_FONT_SIZE = 20;
const int DEFAULT_LIST_TEXT = static_cast<int>(0xFFE0E0E0u);
const int DEFAULT_LIST_CURRENT_TEXT = static_cast<int>(0xFFF0F0F0u);
const int DEFAULT_LIST_BG = 0;
const int DEFAULT_LIST_CURRENT_BG = static_cast<int>(0xFF404040u);

// A list colour is opaque unless it is 0, which means "not drawn".
int opaqueUnlessZero(int colour)
{
    // 0x112233 becomes 0xFF112233; 0 stays 0, and its zero alpha makes the list's paint() skip the
    // background.
    return colour == 0 ? 0 : static_cast<int>(static_cast<unsigned int>(colour) | 0xFF000000u);
}

String quoted(const String& text) { return String(u"\"") + text + String(u"\""); }

// A first field of letters, digits and underscores was meant as a keyword;
// anything else ("# ...", prose) is a comment.
bool looksLikeKeyword(const String& field)
{
    if (field.IsEmpty()) return false;
    for (int i = 0; i < field.GetLength(); ++i) {
        const char16_t c = field[i];
        const bool word = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!word) return false;
    }
    return true;
}

}  // namespace

bScreenSkin::bScreenSkin() = default;

void bScreenSkin::addID(const String& name, int id)
{
    // Names beyond MAX_NAMES are dropped without a sign to the caller.
    if (m_count >= MAX_NAMES) return;
    m_names[m_count] = name;
    m_ids[m_count] = id;
    ++m_count;
}

int bScreenSkin::getID(const String& name) const
{
    // The comparison ignores case and the first match wins. Entries with id 0 are passed over,
    // because 0 is the answer for an unknown name.
    for (int i = 0; i < m_count; ++i)
        if (m_ids[i] != 0 && m_names[i].Equals(name, false)) return m_ids[i];
    return 0;
}

bool bScreenSkin::readTok(StringTokenizer& fields, String& field)
{
    if (fields.GetNextToken(field) != E_SUCCESS) {
        field.Clear();
        return false;
    }
    field.Trim();
    int n = field.GetLength();
    // Quotes come off after trimming, so spaces inside them stay. A lone quote mark is both first
    // and last character, and gives an empty field.
    if (n >= 1 && field[0] == u'"' && field[n - 1] == u'"') field = n >= 2 ? field.Mid(1, n - 2) : String();
    return true;
}

void bScreenSkin::note(const String& reason)
{
    if (!m_reasons.IsEmpty()) m_reasons.Append("; ");
    m_reasons.Append(reason);
}

// True means that a field was there, even one that did not decode; value changes only on success,
// so callers put their default in it first.
bool bScreenSkin::readNumber(StringTokenizer& fields, int& value, const char* name, bool required)
{
    String field;
    if (!readTok(fields, field)) {
        // Only the first missing required field of a line is noted, as the ones after it are
        // missing for the same reason; load() resets the flag for each line.
        if (required && !m_cutShort) {
            m_cutShort = true;
            note(String("cut short: no ") + String(name));
        }
        return false;
    }
    int v;
    if (Integer::Decode(field, v) == E_SUCCESS) value = v;
    else if (!field.IsEmpty()) note(String(name) + String(" ") + quoted(field) + String(" is not a number"));
    return true;
}

// Registered names go first, so a name made of digits wins over the number. An empty field gives 0
// without a note.
int bScreenSkin::readId(StringTokenizer& fields, const char* name, bool required)
{
    String field;
    if (!readTok(fields, field)) {
        if (required && !m_cutShort) {
            m_cutShort = true;
            note(String("cut short: no ") + String(name));
        }
        return 0;
    }
    if (field.IsEmpty()) return 0;
    int id = getID(field);
    if (id != 0) return id;
    if (Integer::Decode(field, id) == E_SUCCESS) return id;
    note(String(name) + String(" ") + quoted(field) + String(" is neither a registered name nor a number"));
    return 0;
}

// Also reads plain text fields, such as the wording of a text object, since the field is returned
// undecoded.
bool bScreenSkin::readPath(StringTokenizer& fields, String& path, const char* name, bool required)
{
    if (readTok(fields, path)) return true;
    if (required && !m_cutShort) {
        m_cutShort = true;
        note(String("cut short: no ") + String(name));
    }
    return false;
}

void bScreenSkin::checkImage(const bPixmap& image, const String& path, const char* name)
{
    if (!path.IsEmpty() && !image.validRead())
        note(String(name) + String(" ") + quoted(path) + String(" does not load"));
}

// Needs m_path, m_lineNumber and m_reasons as load() set them for the line; m_warnings counts
// lines with problems, not single reasons.
void bScreenSkin::warnLine()
{
    if (m_reasons.IsEmpty()) return;
    String text;
    text.Format(4096, "%S:%d: warning: %S", m_path.GetPointer(), m_lineNumber, m_reasons.GetPointer());
    bShell::warn(text);
    ++m_warnings;
}

bool bScreenSkin::load(bScreen& screen, const String& path)
{
    bFile file;
    m_warnings = 0;
    // Opened before the screen is cleared, so a file that cannot be opened leaves the screen as it
    // was.
    if (!file.open(path)) return false;
    screen.clear();
    m_path = path;
    m_lineNumber = 0;
    String line;
    for (;;) {
        bool ended = file.readLine(line);
        // A last line without its line feed still counts: dropping it would lose
        // the last object of a skin saved by an editor that does not end files.
        if (!ended && line.IsEmpty()) break;
        ++m_lineNumber;
        m_reasons.Clear();
        m_cutShort = false;
        loadLine(screen, line);
        warnLine();
        if (!ended) break;
    }
    return true;
}

void bScreenSkin::loadLine(bScreen& screen, const String& line)
{
    StringTokenizer fields(line, String(u",;"));
    if (!fields.HasMoreTokens()) return;
    String keyword;
    readTok(fields, keyword);

    // Required numbers that are missing or do not decode stay 0.
    if (keyword.Equals(String(u"background"), false)) {
        String path;
        readPath(fields, path, "image", true);
        screen.init(path, true);
        // Decoded at its first use; a file that is not there cannot load then.
        if (!path.IsEmpty() && !bFile::fileExist(path))
            note(String("image ") + quoted(path) + String(" does not load"));
    } else if (keyword.Equals(String(u"button"), false)) {
        loadButton(screen, fields);
    } else if (keyword.Equals(String(u"slider"), false)) {
        loadSlider(screen, fields);
    } else if (keyword.Equals(String(u"text"), false)) {
        loadText(screen, fields);
    } else if (keyword.Equals(String(u"list"), false)) {
        loadList(screen, fields);
    } else if (looksLikeKeyword(keyword)) {
        note(String("unknown keyword ") + quoted(keyword));
    }
}

// The number of image fields decides what they mean: the third is the disabled image when there
// are three, but the on image when there are four or five.
void bScreenSkin::loadButton(bScreen& screen, StringTokenizer& fields)
{
    int id = readId(fields, "id", true);
    int longPressId = readId(fields, "long-press id", true);  // named like the id ("ffw")
    int x = 0, y = 0;
    readNumber(fields, x, "x", true);
    readNumber(fields, y, "y", true);
    String images[5];
    readPath(fields, images[0], "image 1", true);
    // Starts at 1 even when image 1 is missing, so n is 1 to 5 and fits a row of SLOTS. A quoted
    // empty field still counts and holds its place.
    int n = 1;
    for (int i = 1; i < 5; ++i)
        if (readTok(fields, images[i])) ++n;
    bScreenButton* b = nullptr;
    switch (n) {
    case 1:
    case 2: b = screen.addButton(id, x, y, images[0], images[1], longPressId); break;
    case 3: b = screen.addButton3(id, x, y, images[0], images[1], images[2], longPressId); break;
    case 4: b = screen.addButton4(id, x, y, images[0], images[1], images[2], images[3], longPressId); break;
    default: b = screen.addButton5(id, x, y, images[0], images[1], images[2], images[3], images[4], longPressId); break;
    }
    if (!b) return;
    // The slot each image field went to, by the number of fields.
    static const int SLOTS[6][5] = {
        {},
        {IMG_NORMAL},
        {IMG_NORMAL, IMG_PRESSED},
        {IMG_NORMAL, IMG_PRESSED, IMG_DISABLED},
        {IMG_NORMAL, IMG_PRESSED, IMG_ON, IMG_ON_PRESSED},
        {IMG_NORMAL, IMG_PRESSED, IMG_ON, IMG_ON_PRESSED, IMG_DISABLED},
    };
    static const char* const NAMES[5] = {"image 1", "image 2", "image 3", "image 4", "image 5"};
    for (int i = 0; i < n; ++i) checkImage(b->m_images[SLOTS[n][i]], images[i], NAMES[i]);
}

void bScreenSkin::loadSlider(bScreen& screen, StringTokenizer& fields)
{
    int id = readId(fields, "id", true);
    int x = 0, y = 0, moveX = 0, moveY = 0;
    readNumber(fields, x, "x", true);
    readNumber(fields, y, "y", true);
    readNumber(fields, moveX, "move x", true);
    readNumber(fields, moveY, "move y", true);
    String track, fill;
    readPath(fields, track, "track image", true);
    readPath(fields, fill, "fill image", true);
    bScreenSlider* s = screen.addSliderBar(id, x, y, track, fill, moveX, moveY);
    if (!s) return;
    // The slider's own pixmaps tell whether the files loaded, so the check needs the finished
    // object.
    checkImage(s->m_track, track, "track image");
    checkImage(s->m_fill, fill, "fill image");
}

void bScreenSkin::loadText(bScreen& screen, StringTokenizer& fields)
{
    int id = readId(fields, "id", true);
    int x = 0, y = 0, width = 0, height = 0, align = DEFAULT_TEXT_ALIGN;
    readNumber(fields, x, "x", true);
    readNumber(fields, y, "y", true);
    readNumber(fields, width, "width", true);
    readNumber(fields, height, "height", true);
    readNumber(fields, align, "align", true);
    String text;
    readPath(fields, text, "text", true);
    bScreenText* t = screen.addText(id, x, y, width, height, align, text, false);
    if (!t) return;
    String field;
    // An empty colour field leaves the colour the text object was made with, while one that does
    // not decode sets 0.
    if (readTok(fields, field) && !field.IsEmpty()) {
        int colour = 0;
        if (Integer::Decode(field, colour) != E_SUCCESS) {
            colour = 0;
            note(String("colour ") + quoted(field) + String(" is not a number"));
        }
        t->setColor(colour);
    }
    // The font file is read only after a size, so an empty size field leaves the font as it was.
    if (readTok(fields, field) && !field.IsEmpty()) {
        int size = DEFAULT_TEXT_FONT_SIZE;
        if (Integer::Decode(field, size) != E_SUCCESS) {
            size = DEFAULT_TEXT_FONT_SIZE;
            note(String("font size ") + quoted(field) + String(" is not a number"));
        }
        String fontFile;
        readTok(fields, fontFile);
        t->setFont(size, fontFile);
    }
}

void bScreenSkin::loadList(bScreen& screen, StringTokenizer& fields)
{
    int id = readId(fields, "id", true);
    int x = 0, y = 0, width = 0, height = 0;
    readNumber(fields, x, "x", true);
    readNumber(fields, y, "y", true);
    readNumber(fields, width, "width", true);
    readNumber(fields, height, "height", true);
    int capacity = DEFAULT_LIST_CAPACITY, fontSize = DEFAULT_LIST_FONT_SIZE;
    // From here on the fields are optional: a line may end before any of them without a note, and
    // the defaults remain.
    readNumber(fields, capacity, "capacity", false);
    readNumber(fields, fontSize, "font size", false);
    int colours[4] = {DEFAULT_LIST_TEXT, DEFAULT_LIST_CURRENT_TEXT, DEFAULT_LIST_BG, DEFAULT_LIST_CURRENT_BG};
    static const char* const NAMES[4] = {"text colour", "current text colour", "background colour",
                                         "current background colour"};
    for (int i = 0; i < 4; ++i) {
        int decoded = colours[i];
        // A colour that does not decode also passes here, with the default still in decoded; the
        // defaults are 0 or already opaque, so they come out unchanged.
        if (readNumber(fields, decoded, NAMES[i], false)) colours[i] = opaqueUnlessZero(decoded);
    }
    // Checked after the fields are read, so a line for a full screen still gets its warnings, and
    // no list is made that would find no room.
    if (screen.isFull()) return;
    bScreenList* list = new bScreenList(id, x, y, width, height, capacity);
    list->setFont(fontSize, String());
    list->setTextColors(colours[0], colours[1]);
    list->setBGColors(colours[2], colours[3]);
    if (!screen.add(list)) delete list;
}
