// The data members that callers read and set directly stay reachable under
// their names: a table of each member as read straight from its object next
// to the value the object's own operations left there. It fails to compile
// as soon as one of them is hidden or renamed.

#include <string>

#include "graphics/bPainter.h"
#include "graphics/bPixmap.h"
#include "screen/bScreen.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenField.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSkin.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "tests/screen/ScreenFixture.h"
#include "util/bFile.h"

using Osp::Base::String;

namespace {

// Drives pixmap, screen, skin and file objects through their own operations, then reads their data
// members directly, so that a hidden name breaks the build and a wrong value fails a row. The
// first test collects its reads in one table; the second goes the other way, writing members and
// asking the accessors. The fixture supplies the manual clock that the slider steps rely on.
class NamedMembersTest : public zimtest::ScreenFixture {};

TEST_F(NamedMembersTest, EveryNamedMemberReadsDirectly)
{
    // The two sides differ so that a swapped width and height would show in the table.
    bPixmap pixmap(7, 3);
    bScreenButton button(12, 40, 50);
    // The long-press id differs from the button's own id, 12, so neither row can pass by reading
    // the other member.
    button.setLongPressID(14);
    button.setON(true);
    button.touch(40, 50, TOUCH_PRESS);  // no image: not hit, so not pressed
    clock.advance(1000);                // past the slider's refusal window
    bScreenSlider slider(21, 5, 6, false);
    // Travel is given on x alone; the fourth constructor argument, false, is what the m_knobMode
    // row reads back as 0.
    slider.setMoveSpace(100, 0);
    clock.advance(1000);
    // 0.25 is exact in binary, so the table's product with 100 is exactly 25 and the cast to an
    // integer cuts nothing off.
    slider.setValue(0.25f);
    // The "-" is only a starting text that setText replaces. The alignment passed here comes back
    // with TEXT_LINE_HCENTER added, which is why its row expects both.
    bScreenText text(101, 1, 2, 30, 40, TEXT_HCENTER, String(u"-"));
    // As a title the string is kept whole in m_text, while m_centre holds it broken at the " - ",
    // giving "Artist" and "Song" on two lines.
    text.setText(String(u"Artist - Song"), bScreenText::KIND_TITLE);
    // The colour is given without an alpha byte; the table expects 0xFF123456, so the setter makes
    // it opaque.
    text.setColor(0x123456);
    bScreenList list(200, 3, 4, 100, 64, 5);
    list.addItem(String(u"one"));
    // Two items in a list with room for five keep m_count and m_capacity apart in the table.
    list.addItem(String(u"two"));
    // Indexes start at zero, so 1 selects "two".
    list.setCurrent(1);
    // Four different colour words are used here and in the next call, so that any two members
    // exchanged would fail.
    list.setTextColors(0xFF111111, 0xFF222222);
    list.setBGColors(0xFF333333, 0xFF444444);
    bScreenField field(30, 8, 9, 10, 11);
    bScreen screen;
    screen.addButton(1, 2, 3);
    bScreenSkin skin;
    skin.addID(String(u"next"), 12);
    const String path(u"/Res/not-there.txt");
    bFile file;
    // The open fails, and its result is not needed: the table checks that m_file stays null while
    // m_path still holds the path tried.
    file.open(path);

    // Everything is widened to long long so that one table can hold numbers, flags, pointers and
    // strings; the last two are written as comparisons that give 0 or 1. The colour rows need
    // unsigned members, since 0xFF123456 in a signed 32-bit member would widen to a negative
    // number.
    const struct {
        const char* member;
        long long read;  // the member, read directly
        long long want;  // what the operations above left in it
    } cases[] = {
        {"bPixmap::m_width", pixmap.m_width, 7},
        {"bPixmap::m_height", pixmap.m_height, 3},
        {"bPixmap::m_bitmap set", pixmap.m_bitmap != nullptr, 1},
        {"bScreenObject::m_id", button.m_id, 12},
        {"bScreenObject::m_x", button.m_x, 40},
        {"bScreenObject::m_y", button.m_y, 50},
        {"bScreenObject::m_enabled", button.m_enabled, 1},
        {"bScreenObject::m_overlay", button.m_overlay, 0},
        {"bScreenObject::m_invalid", button.m_invalid, 1},
        {"bScreenButton::m_on", button.m_on, 1},
        {"bScreenButton::m_pressed", button.m_pressed, 0},
        {"bScreenButton::m_longPressId", button.m_longPressId, 14},
        {"bScreenButton::m_images[0] empty", button.m_images[bScreenButton::IMG_NORMAL].m_width, 0},
        {"bScreenSlider::m_value x 100", static_cast<long long>(slider.m_value * 100), 25},
        {"bScreenSlider::m_moveX", slider.m_moveX, 100},
        {"bScreenSlider::m_moveY", slider.m_moveY, 0},
        {"bScreenSlider::m_knobMode", slider.m_knobMode, 0},
        {"bScreenSlider::m_track empty", slider.m_track.m_width, 0},
        {"bScreenText::m_align", text.m_align, TEXT_HCENTER | TEXT_LINE_HCENTER},
        {"bScreenText::m_width", text.m_width, 30},
        {"bScreenText::m_height", text.m_height, 40},
        {"bScreenText::m_color", text.m_color, 0xFF123456},
        {"bScreenText::m_text", text.m_text == String(u"Artist - Song"), 1},
        {"bScreenText::m_centre is the title", text.m_centre == String(u"Artist\nSong"), 1},
        {"bScreenText::m_font", text.m_font != nullptr, 0},
        {"bScreenField::m_width", field.m_width, 10},
        {"bScreenField::m_height", field.m_height, 11},
        {"bScreenList::m_width", list.m_width, 100},
        {"bScreenList::m_height", list.m_height, 64},
        {"bScreenList::m_count", list.m_count, 2},
        {"bScreenList::m_capacity", list.m_capacity, 5},
        {"bScreenList::m_current", list.m_current, 1},
        {"bScreenList::m_items[1] is two", list.m_items[1] == String(u"two"), 1},
        {"bScreenList::m_textColor", list.m_textColor, 0xFF111111},
        {"bScreenList::m_currentTextColor", list.m_currentTextColor, 0xFF222222},
        {"bScreenList::m_bgColor", list.m_bgColor, 0xFF333333},
        {"bScreenList::m_currentBgColor", list.m_currentBgColor, 0xFF444444},
        {"bScreen::m_count", screen.m_count, 1},
        {"bScreen::m_objects[0] is the button", screen.m_objects[0] == screen.getButton(1), 1},
        {"bScreenSkin::m_count", skin.m_count, 1},
        {"bScreenSkin::m_ids[0]", skin.m_ids[0], 12},
        {"bFile::m_file (nothing opened)", file.m_file != nullptr, 0},
        {"bFile::m_path is the path tried", file.m_path == path, 1},
    };
    // EXPECT lets the loop run on after a mismatch, and the member name tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(c.read, c.want) << c.member;
}

// Set directly, read back through the objects' own operations.
TEST_F(NamedMembersTest, NamedMembersSetDirectlyAreWhatTheObjectsUse)
{
    // No touch or setter is used on this button, so the accessors can only be reporting the two
    // members written below.
    bScreenButton button(12, 0, 0);
    button.m_on = true;
    button.m_pressed = true;
    bScreenSlider slider(21, 0, 0, true);
    // The value goes in without setValue, so the clock need not be moved on first.
    slider.m_value = 0.5f;
    bPixmap pixmap(4, 4);
    EXPECT_TRUE(button.isOn());
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(slider.value(), 0.5f);
    EXPECT_EQ(pixmap.width(), pixmap.m_width);
}

}  // namespace
