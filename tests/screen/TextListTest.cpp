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

// Converts the UTF-16 String so that it compares with the plain literals of the table and prints
// readably when a check fails.
std::string utf8(const String& s) { return s.ToUtf8(); }

TEST_F(TextListTest, SetTextSplits)
{
    // Kind 1 puts the two sides of " - " into the centre as two lines. Kind 3 cuts at the first
    // two blanks, looking from index 1 on: " lead x" keeps its leading blank in the left part, and
    // "a  b" has nothing between its blanks, so the centre is empty. Text without a blank goes to
    // the centre, except that a single character fills no part. Kind 2 fills none either.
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
        // Each row needs a fresh text, because setText() with the string already held keeps the
        // old parts.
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
    // Only the string is compared, not the kind. Had kind 3 been applied, the centre would now be
    // "-", the word between the two blanks.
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
    // The top byte is replaced by 0xFF, so the 0x12 given as alpha is lost. Only a text whose
    // colour was never set reads 0.
    t.setColor(0x12345678);
    EXPECT_EQ(t.color(), 0xFF345678u);

    // Bit 1 adds 0x20 and bit 2 adds 0x40. Where both are set bit 1 wins: 3 becomes 0x23, not
    // 0x63. Bit 4 passes through unchanged.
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
    // The box covers 10 to 29 in both directions, so 29 hits and 30 misses. Kind 2, the release,
    // returns the id; other kinds inside return 0, and a miss returns -1.
    bScreenField f(40, 10, 10, 20, 20);
    f.enable(false);  // fields do not look at it
    struct {
        int x, y, kind, result;
    } cases[] = {
        {10, 10, 2, 40}, {29, 29, 2, 40}, {15, 15, 1, 0}, {15, 15, 5, 0}, {30, 15, 2, -1}, {15, 9, 2, -1},
    };
    for (auto& c : cases) EXPECT_EQ(f.touch(c.x, c.y, c.kind), c.result) << c.x << "," << c.y << " kind " << c.kind;
}

// A row is chosen by a tap: press and release on the same row, the finger
// moved less than the slop; never at the press, never on an empty row, and
// never by a swipe, which scrolls by the rows it crossed instead.
TEST_F(TextListTest, ListTapSelectsRowsAndSwipeScrolls)
{
    struct Touch {
        int kind, y;
    };
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        int result;   // what the last touch answers
        int current;  // the current row afterwards (it starts at 0)
        int scroll;   // rows scrolled
    };
    const int P = TOUCH_PRESS, M = TOUCH_MOVE, R = TOUCH_RELEASE;
    const Case cases[] = {
        {"a press alone selects nothing", {{P, 170}}, -1, 0, 0},
        {"a tap on row 2", {{P, 170}, {R, 170}}, 200, 2, 0},
        {"a tap that wobbles within the slop", {{P, 170}, {M, 180}, {M, 165}, {R, 178}}, 200, 2, 0},
        {"the current row again", {{P, 110}, {R, 110}}, -1, 0, 0},
        {"released on another row", {{P, 170}, {R, 200}}, -1, 0, 0},
        {"an empty row", {{P, 270}, {R, 270}}, -1, 0, 0},
        {"pressed outside, released inside", {{P, 90}, {R, 170}}, -1, 0, 0},
        {"released outside the list", {{P, 170}, {R, 430}}, -1, 0, 0},
        {"a swipe up scrolls to later rows", {{P, 300}, {M, 280}, {M, 230}, {M, 200}, {R, 200}}, -1, 0, 3},
        {"a swipe down scrolls back", {{P, 150}, {M, 190}, {M, 215}, {R, 215}}, -1, 0, -2},
        {"back where it started: no tap", {{P, 170}, {M, 200}, {M, 170}, {R, 170}}, -1, 0, 0},
        {"a held swipe polled at the same place scrolls once", {{P, 300}, {M, 240}, {M, 240}, {M, 240}}, -1, 0, 1},
    };
    for (const Case& c : cases) {
        bScreenList list(200, 0, 100, 300, 320, 10);
        for (const char16_t* item : {u"one", u"two", u"three", u"four", u"five"}) list.addItem(String(item));
        list.setCurrent(0);
        int result = -1;
        for (const Touch& t : c.touches) result = list.touch(10, t.y, t.kind);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(list.current(), c.current) << c.name;
        EXPECT_EQ(list.takeScroll(), c.scroll) << c.name;
        EXPECT_EQ(list.takeScroll(), 0) << c.name << ": taken once";
    }
    bScreenList list(200, 0, 100, 300, 320, 10);
    list.addItem(String(u"one"));
    list.enable(false);
    list.touch(10, 100, TOUCH_PRESS);
    EXPECT_EQ(list.touch(10, 100, TOUCH_RELEASE), -1);
}

TEST_F(TextListTest, ListCapacityClearAndDone)
{
    bScreenList list(1, 0, 0, 100, 100, 10);
    for (int i = 0; i < 12; ++i) {
        String s(u"item ");
        s.Append(i);
        list.addItem(s);
    }
    // Items 10 and 11 are dropped without an error, and reading past the end gives an empty
    // string.
    EXPECT_EQ(list.count(), 10);
    EXPECT_EQ(list.item(9), String(u"item 9"));
    EXPECT_TRUE(list.item(10).IsEmpty());
    EXPECT_FALSE(list.validate());  // filling does not invalidate

    list.setCurrent(4);
    EXPECT_TRUE(list.validate());
    list.clear();
    EXPECT_EQ(list.count(), 0);
    // clear() leaves the current row alone, so it can point past the last item until the list is
    // filled again.
    EXPECT_EQ(list.current(), 4);
    list.addItem(String(u"again"));
    EXPECT_EQ(list.item(0), String(u"again"));

    list.setFont(22, String());
    list.done();
    EXPECT_EQ(list.font(), nullptr);
    // Unlike clear(), done() leaves a list that takes no more items.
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
    // The first colour is for ordinary rows, the second for the current one. With alpha 0 the
    // canvas shows through.
    list.setBGColors(0, static_cast<int>(0xFF2060A0u));
    bPainter painter(nullptr, 100, 200);
    painter.fill(static_cast<int>(0xFF000000u));
    list.paint(painter, 0, 0);
    std::vector<uint32_t> px;
    ASSERT_EQ(painter.m_canvas->ReadPixels(Osp::Graphics::Rectangle(0, 0, 100, 200), px), 0u);
    // The index is y * 100 + x, so the samples are at (1, 1), (1, 33) and (1, 70). Row height is
    // not the box divided by the capacity: 200 / 5 would be 40, yet y 33 already belongs to row 1.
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
