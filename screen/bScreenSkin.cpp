#include "screen/bScreenSkin.h"

#include "platform/base/Number.h"
#include "screen/bScreen.h"
#include "screen/bScreenList.h"
#include "screen/bScreenText.h"
#include "util/bFile.h"

using Osp::Base::E_SUCCESS;
using Osp::Base::Integer;
using Osp::Base::String;
using Osp::Base::Utility::StringTokenizer;

namespace {

const int DEFAULT_TEXT_ALIGN = 1;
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
    return colour == 0 ? 0 : static_cast<int>(static_cast<unsigned int>(colour) | 0xFF000000u);
}

}  // namespace

bScreenSkin::bScreenSkin() = default;

void bScreenSkin::addID(const String& name, int id)
{
    if (m_count >= MAX_NAMES) return;
    m_names[m_count] = name;
    m_ids[m_count] = id;
    ++m_count;
}

int bScreenSkin::getID(const String& name) const
{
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
    if (n >= 1 && field[0] == u'"' && field[n - 1] == u'"') field = n >= 2 ? field.Mid(1, n - 2) : String();
    return true;
}

bool bScreenSkin::readNumber(StringTokenizer& fields, int& value)
{
    String field;
    if (!readTok(fields, field)) return false;
    int v;
    if (Integer::Decode(field, v) == E_SUCCESS) value = v;
    return true;
}

int bScreenSkin::readId(StringTokenizer& fields)
{
    String field;
    if (!readTok(fields, field) || field.IsEmpty()) return 0;
    int id = getID(field);
    if (id != 0) return id;
    if (Integer::Decode(field, id) == E_SUCCESS) return id;
    return 0;
}

bool bScreenSkin::load(bScreen& screen, const String& path)
{
    bFile file;
    if (!file.open(path)) return false;
    screen.clear();
    String line;
    for (;;) {
        bool ended = file.readLine(line);
        // A last line without its line feed still counts: dropping it would lose
        // the last object of a skin saved by an editor that does not end files.
        if (!ended) {
            if (!line.IsEmpty()) loadLine(screen, line);
            break;
        }
        loadLine(screen, line);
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
        readTok(fields, path);
        screen.init(path, true);
    } else if (keyword.Equals(String(u"button"), false)) {
        int id = readId(fields);
        int longPressId = readId(fields);  // named like the id ("ffw")
        int x = 0, y = 0;
        readNumber(fields, x);
        readNumber(fields, y);
        String images[5];
        readTok(fields, images[0]);
        int n = 1;
        for (int i = 1; i < 5; ++i)
            if (readTok(fields, images[i])) ++n;
        switch (n) {
        case 1:
        case 2: screen.addButton(id, x, y, images[0], images[1], longPressId); break;
        case 3: screen.addButton3(id, x, y, images[0], images[1], images[2], longPressId); break;
        case 4: screen.addButton4(id, x, y, images[0], images[1], images[2], images[3], longPressId); break;
        default: screen.addButton5(id, x, y, images[0], images[1], images[2], images[3], images[4], longPressId); break;
        }
    } else if (keyword.Equals(String(u"slider"), false)) {
        int id = readId(fields);
        int x = 0, y = 0, moveX = 0, moveY = 0;
        readNumber(fields, x);
        readNumber(fields, y);
        readNumber(fields, moveX);
        readNumber(fields, moveY);
        String track, fill;
        readTok(fields, track);
        readTok(fields, fill);
        screen.addSliderBar(id, x, y, track, fill, moveX, moveY);
    } else if (keyword.Equals(String(u"text"), false)) {
        int id = readId(fields);
        int x = 0, y = 0, width = 0, height = 0, align = DEFAULT_TEXT_ALIGN;
        readNumber(fields, x);
        readNumber(fields, y);
        readNumber(fields, width);
        readNumber(fields, height);
        readNumber(fields, align);
        String text;
        readTok(fields, text);
        bScreenText* t = screen.addText(id, x, y, width, height, align, text, false);
        if (!t) return;
        String field;
        if (readTok(fields, field) && !field.IsEmpty()) {
            int colour = 0;
            if (Integer::Decode(field, colour) != E_SUCCESS) colour = 0;
            t->setColor(colour);
        }
        if (readTok(fields, field) && !field.IsEmpty()) {
            int size = DEFAULT_TEXT_FONT_SIZE;
            Integer::Decode(field, size);
            String fontFile;
            readTok(fields, fontFile);
            t->setFont(size, fontFile);
        }
    } else if (keyword.Equals(String(u"list"), false)) {
        int id = readId(fields);
        int x = 0, y = 0, width = 0, height = 0;
        readNumber(fields, x);
        readNumber(fields, y);
        readNumber(fields, width);
        readNumber(fields, height);
        int capacity = DEFAULT_LIST_CAPACITY, fontSize = DEFAULT_LIST_FONT_SIZE;
        readNumber(fields, capacity);
        readNumber(fields, fontSize);
        int colours[4] = {DEFAULT_LIST_TEXT, DEFAULT_LIST_CURRENT_TEXT, DEFAULT_LIST_BG, DEFAULT_LIST_CURRENT_BG};
        for (int& c : colours) {
            int decoded = c;
            if (readNumber(fields, decoded)) c = opaqueUnlessZero(decoded);
        }
        if (screen.isFull()) return;
        bScreenList* list = new bScreenList(id, x, y, width, height, capacity);
        list->setFont(fontSize, String());
        list->setTextColors(colours[0], colours[1]);
        list->setBGColors(colours[2], colours[3]);
        if (!screen.add(list)) delete list;
    }
}
