// Texts (splits, colour, alignment), touch fields and lists.

#include <vector>

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "screen/bScreen.h"
#include "screen/bScreenField.h"
#include "screen/bScreenList.h"
#include "screen/bScreenText.h"
#include "tests/graphics/CanvasInk.h"
#include "tests/screen/ScreenFixture.h"

using Osp::Base::String;

namespace {

class TextListTest : public zimtest::ScreenFixture {};

std::string utf8(const String& s) { return s.ToUtf8(); }

TEST_F(TextListTest, SetTextSplits)
{
    struct {
        const char16_t* text;
        int kind;
        const char* left;
        const char* centre;
        const char* right;
    } cases[] = {
        {u"Artist - Song", 1, "", "Artist\nSong", ""},
        {u"A - B", 1, "", "A\nB", ""},
        {u" - Song", 1, "", "", ""},          // only at index 0
        {u" - a - b", 1, "", " - a\nb", ""},  // the first one at or after index 1
        {u"a - ", 1, "", "", ""},             // 4 characters
        {u"one two three four", 3, "one", "two", "three four"},
        {u"single", 3, "", "single", ""},
        {u"12:03 3:40", 3, "12:03", "3:40", ""},  // one blank: the rest is the centre
        {u" lead x", 3, " lead", "x", ""},
        {u"a  b", 3, "a", "", "b"},
        {u"x", 3, "", "", ""},
        {u"Artist - Song", 2, "", "", ""},
    };
    for (auto& c : cases) {
        bScreenText t(1, 0, 0, 100, 40, 0, String());
        t.setText(String(c.text), c.kind);
        String whole(c.text);
        EXPECT_EQ(t.text(), whole);
        EXPECT_EQ(utf8(t.left()), c.left) << utf8(whole) << " kind " << c.kind;
        EXPECT_EQ(utf8(t.centre()), c.centre) << utf8(whole) << " kind " << c.kind;
        EXPECT_EQ(utf8(t.right()), c.right) << utf8(whole) << " kind " << c.kind;
    }
}

TEST_F(TextListTest, SameTextInvalidatesOnceAndKeepsItsParts)
{
    bScreenText t(1, 0, 0, 100, 40, 0, String());
    t.setText(String(u"A - B"), 1);
    EXPECT_TRUE(t.validate());
    t.setText(String(u"A - B"), 3);
    EXPECT_FALSE(t.validate());
    EXPECT_EQ(t.centre(), String(u"A\nB"));
}

TEST_F(TextListTest, ColourIsAlwaysOpaqueAndAlignmentCoversLines)
{
    bScreenText t(1, 0, 0, 10, 10, 0, String());
    EXPECT_EQ(t.color(), 0u);
    t.setColor(0);
    EXPECT_EQ(t.color(), 0xFF000000u);
    t.setColor(0x12345678);
    EXPECT_EQ(t.color(), 0xFF345678u);

    struct {
        int in, out;
    } aligns[] = {{0, 0}, {1, 0x21}, {2, 0x42}, {3, 0x23}, {5, 0x25}, {6, 0x46}};
    for (auto& a : aligns) EXPECT_EQ(bScreenText(1, 0, 0, 1, 1, a.in, String()).align(), a.out) << a.in;

    t.setFont(28, String());
    ASSERT_NE(t.font(), nullptr);
    EXPECT_EQ(t.font()->m_size, 28);
    EXPECT_EQ(t.touch(0, 0, TOUCH_RELEASE), -1);  // texts never react
    t.done();
    EXPECT_EQ(t.font(), nullptr);
}

TEST_F(TextListTest, FieldReportsItsIdWhenLiftedInside)
{
    bScreenField f(40, 10, 10, 20, 20);
    f.enable(false);  // fields do not look at it
    struct {
        int x, y, kind, result;
    } cases[] = {
        {10, 10, 2, 40}, {29, 29, 2, 40}, {15, 15, 1, 0}, {15, 15, 5, 0}, {30, 15, 2, -1}, {15, 9, 2, -1},
    };
    for (auto& c : cases) EXPECT_EQ(f.touch(c.x, c.y, c.kind), c.result) << c.x << "," << c.y << " kind " << c.kind;
}

TEST_F(TextListTest, ListPressSelectsRows)
{
    bScreenList list(200, 0, 100, 300, 320, 10);
    list.addItem(String(u"one"));
    struct {
        int y, kind, result, current;
    } steps[] = {
        {170, 1, 200, 2},                                     // 70 below the top: row 2, although it holds no item
        {180, 1, -1, 2},                                      // same row again
        {100, 2, -1, 2},                                      // releases do not count
        {100, 5, -1, 2},  {100, 1, 200, 0}, {420, 1, -1, 0},  // below the box
    };
    for (auto& s : steps) {
        EXPECT_EQ(list.touch(10, s.y, s.kind), s.result) << s.y;
        EXPECT_EQ(list.current(), s.current) << s.y;
    }
    list.enable(false);
    EXPECT_EQ(list.touch(10, 200, TOUCH_PRESS), -1);
}

TEST_F(TextListTest, ListCapacityClearAndDone)
{
    bScreenList list(1, 0, 0, 100, 100, 10);
    for (int i = 0; i < 12; ++i) {
        String s(u"item ");
        s.Append(i);
        list.addItem(s);
    }
    EXPECT_EQ(list.count(), 10);
    EXPECT_EQ(list.item(9), String(u"item 9"));
    EXPECT_TRUE(list.item(10).IsEmpty());
    EXPECT_FALSE(list.validate());  // filling does not invalidate

    list.setCurrent(4);
    EXPECT_TRUE(list.validate());
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.current(), 4);
    list.addItem(String(u"again"));
    EXPECT_EQ(list.item(0), String(u"again"));

    list.setFont(22, String());
    list.done();
    EXPECT_EQ(list.font(), nullptr);
    list.addItem(String(u"late"));
    EXPECT_EQ(list.count(), 0);
    bPainter painter(nullptr, 100, 100);
    list.paint(painter, 0, 0);  // nothing to paint, nothing to crash on
}

TEST_F(TextListTest, ListPaintsRowBackgroundsOnlyWhenTheyHaveAlpha)
{
    bScreenList list(1, 0, 0, 100, 200, 5);
    list.addItem(String(u"a"));
    list.addItem(String(u"b"));
    list.setCurrent(1);
    list.setBGColors(0, static_cast<int>(0xFF2060A0u));
    bPainter painter(nullptr, 100, 200);
    painter.fill(static_cast<int>(0xFF000000u));
    list.paint(painter, 0, 0);
    std::vector<uint32_t> px;
    ASSERT_EQ(painter.m_canvas->ReadPixels(Osp::Graphics::Rectangle(0, 0, 100, 200), px), 0u);
    EXPECT_EQ(px[1 * 100 + 1], 0xFF000000u);   // row 0: no background
    EXPECT_EQ(px[33 * 100 + 1], 0xFF2060A0u);  // row 1: current background
    EXPECT_EQ(px[70 * 100 + 1], 0xFF000000u);  // no third row
}

// Long rows and long titles stay inside their object: the row's text ends in
// an ellipsis at the row's inner edge, and rows past the frame's height are
// not drawn.
TEST_F(TextListTest, RowsAndTitlesStayInsideTheirFrame)
{
    const uint32_t bg = 0xFF000000u;
    bScreenList list(1, 20, 20, 100, 70, 10);  // room for two whole rows
    for (int i = 0; i < 4; ++i) list.addItem(String(u"a row far wider than the list's frame"));
    list.setTextColors(static_cast<int>(0xFFFFFFFFu), static_cast<int>(0xFFFFFFFFu));
    list.setFont(20, String());
    bPainter painter(nullptr, 300, 300);
    painter.fill(static_cast<int>(bg));
    list.paint(painter, 0, 0);
    EXPECT_EQ(zimtest::inkBounds(*painter.m_canvas, bg), Osp::Graphics::Rectangle(30, 26, 79, 52));

    bScreenText title(2, 20, 120, 100, 60, TEXT_HCENTER | TEXT_VCENTER, String());
    title.setText(String(u"An artist with a long name - A song with a longer title"), bScreenText::KIND_TITLE);
    title.setColor(0xFFFFFF);
    title.setFont(20, String());
    painter.fill(static_cast<int>(bg));
    title.paint(painter, 0, 0);
    const Osp::Graphics::Rectangle ink = zimtest::inkBounds(*painter.m_canvas, bg);
    EXPECT_GE(ink.x, 20);
    EXPECT_LE(ink.x + ink.width, 120);
    EXPECT_EQ(ink.width, 99);  // both lines cut to the box
}

}  // namespace
