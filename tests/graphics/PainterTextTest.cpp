// Box text layout, measured by the boxes the fixed-metrics test font draws:
// a 20 px glyph advances 10 and inks 9 x 20; max height 25.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "tests/graphics/CanvasInk.h"

using Osp::Base::String;
using Osp::Graphics::Font;
using Osp::Graphics::Rectangle;
using zimtest::inkBounds;
using zimtest::inkLines;

namespace {

// Checks where bPainter puts text by drawing on a small canvas and comparing the boxes of ink with
// expected rectangles. The fixture switches to fixed glyph metrics, so positions follow from
// arithmetic and not from an installed font. A table drives the flag combinations of drawText;
// separate tests cover the second font, the ellipsis, drawTextEx and a missing canvas font. A test
// that draws repeatedly fills the canvas with BG in between, because earlier ink would be measured
// too.
constexpr uint32_t BG = 0xFF000000u;

class PainterTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before setFont selects the canvas font. The switch belongs to the class, not to one
        // font, so TearDown has to turn it off again.
        Font::UseTestMetrics(true);
        painter = std::make_unique<bPainter>(nullptr, 300, 300);
        painter->fill(static_cast<int>(BG));
        painter->setColor(0xFFFFFFFFu);
        painter->setFont(font20);
    }
    void TearDown() override
    {
        painter.reset();
        Font::UseTestMetrics(false);
    }
    std::vector<Rectangle> lines() const { return inkLines(*painter->m_canvas, BG); }
    Rectangle ink() const { return inkBounds(*painter->m_canvas, BG); }

    bFont font20{20, false, false};
    bFont font10{10, false, false};
    bFont font30{30, false, false};
    // Declared after the fonts, so it is destroyed before them: setFont2 keeps the address it is
    // given in m_font2, and that font must outlive its use.
    std::unique_ptr<bPainter> painter;
};

struct BoxCase {
    const char* name;
    int x, y, w, h, flags;
    const char16_t* text;
    std::vector<Rectangle> expected;  // one box per drawn line
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class PainterBoxText : public PainterTextTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PainterBoxText, PlacesEveryLine)
{
    const BoxCase& c = GetParam();
    painter->drawText(c.x, c.y, c.w, c.h, c.flags, String(c.text));
    EXPECT_EQ(lines(), c.expected);
}

constexpr int L = TEXT_LINES;

// Six glyphs advance 60, so centring in 100 x 40 gives x = 50 + (100 - 60) / 2 = 70 and y = 50 +
// (40 - 20) / 2 = 60. In a 55 px box (55 - 60) / 2 truncates towards zero to -2, hence 48. The 40
// x 45 block of block_centred starts at 50 + 30 = 80 and 50 + 27 = 77. Case names become part of
// the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layout, PainterBoxText,
    ::testing::Values(
        // One line
        BoxCase{"flags0_ignores_box", 30, 40, 5, 5, 0, u"abc", {{30, 40, 29, 20}}},
        BoxCase{"centred_60x20_in_100x40", 50, 50, 100, 40, TEXT_HCENTER | TEXT_VCENTER, u"abcdef", {{70, 60, 59, 20}}},
        BoxCase{"centre_truncates_minus5_to_minus2", 50, 50, 55, 20, TEXT_HCENTER, u"abcdef", {{48, 50, 59, 20}}},
        BoxCase{"right", 50, 50, 100, 40, TEXT_RIGHT, u"ab", {{130, 50, 19, 20}}},
        BoxCase{"bottom", 50, 50, 100, 40, TEXT_BOTTOM, u"ab", {{50, 70, 19, 20}}},
        BoxCase{"centre_beats_right_and_bottom",
                50,
                50,
                100,
                40,
                TEXT_HCENTER | TEXT_RIGHT | TEXT_VCENTER | TEXT_BOTTOM,
                u"abcdef",
                {{70, 60, 59, 20}}},
        BoxCase{"bar_is_a_character_without_lines", 50, 50, 100, 40, TEXT_HCENTER, u"a|b", {{85, 50, 29, 20}}},
        BoxCase{"taller_than_box_goes_above", 50, 50, 100, 10, TEXT_VCENTER, u"ab", {{50, 45, 19, 20}}},
        // Lines
        BoxCase{"adjacent_bars_make_no_empty_line", 50, 50, 100, 100, L, u"a||b", {{50, 50, 9, 20}, {50, 75, 9, 20}}},
        BoxCase{"leading_and_trailing_bars", 50, 50, 100, 100, L, u"|a|", {{50, 50, 9, 20}}},
        BoxCase{"newline_splits_too", 50, 50, 100, 100, L, u"a\nbb", {{50, 50, 9, 20}, {50, 75, 19, 20}}},
        BoxCase{"empty_text", 50, 50, 100, 100, L | TEXT_HCENTER, u"", {}},
        BoxCase{"only_delimiters", 50, 50, 100, 100, L, u"|\n|", {}},
        BoxCase{
            "line_hcenter", 50, 50, 100, 100, L | TEXT_LINE_HCENTER, u"abcd|ab", {{50, 50, 39, 20}, {60, 75, 19, 20}}},
        BoxCase{"line_right", 50, 50, 100, 100, L | TEXT_LINE_RIGHT, u"abcd|ab", {{50, 50, 39, 20}, {70, 75, 19, 20}}},
        BoxCase{"line_hcenter_beats_line_right",
                50,
                50,
                100,
                100,
                L | TEXT_LINE_HCENTER | TEXT_LINE_RIGHT,
                u"abcd|ab",
                {{50, 50, 39, 20}, {60, 75, 19, 20}}},
        // blockW 40, blockH 25 + 20
        BoxCase{"block_centred",
                50,
                50,
                100,
                100,
                L | TEXT_HCENTER | TEXT_VCENTER,
                u"abcd|ab",
                {{80, 77, 39, 20}, {80, 102, 19, 20}}},
        BoxCase{"block_bottom_above_small_box",
                50,
                50,
                100,
                20,
                L | TEXT_BOTTOM,
                u"a|b",
                {{50, 25, 9, 20}, {50, 50, 9, 20}}},
        BoxCase{"block_right_wider_than_box", 50, 50, 20, 100, L | TEXT_RIGHT, u"abcd", {{30, 50, 39, 20}}}),
    [](const ::testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

TEST_F(PainterTextTest, BlockHeightCountsMaxHeightsThenTheLastTextHeight)
{
    // 30 px: max height 37, text height 30, so the block is 37 + 37 + 30 high.
    painter->setFont(font30);
    painter->drawText(10, 10, 100, 200, TEXT_LINES | TEXT_BOTTOM, String(u"a|b|c"));
    // The block of 104 px ends at the box's bottom edge, 10 + 200 = 210, so the first line starts
    // at 106 and the others follow 37 px apart.
    const std::vector<Rectangle> expected{{10, 106, 14, 30}, {10, 143, 14, 30}, {10, 180, 14, 30}};
    EXPECT_EQ(lines(), expected);
}

TEST_F(PainterTextTest, SecondFontTakesLinesWiderThanTheBox)
{
    // Primary 110 px wide in a 100 px box: drawn at 10 px, the next line 12 lower.
    painter->setFont2(&font10);
    painter->drawText(20, 20, 100, 100, TEXT_LINES, String(u"abcdefghijk|ab"));
    // Eleven glyphs at 10 px advance 5 each, so the ink is 55 - 1 = 54 wide. The short line fits
    // and stays in the 20 px font.
    const std::vector<Rectangle> withSecond{{20, 20, 54, 10}, {20, 32, 19, 20}};
    EXPECT_EQ(lines(), withSecond);
    EXPECT_EQ(painter->m_font2, &font10);
    std::unique_ptr<Font> current(painter->m_canvas->GetFontN());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetSize(), 20) << "the primary font is selected again";

    painter->fill(static_cast<int>(BG));
    painter->setFont2(nullptr);
    painter->drawText(20, 20, 100, 100, TEXT_LINES, String(u"abcdefghijk|ab"));
    // With no second font the wide line stays at 20 px and runs past the box's right edge at 120;
    // the next line is 25 lower.
    const std::vector<Rectangle> overflow{{20, 20, 109, 20}, {20, 45, 19, 20}};
    EXPECT_EQ(lines(), overflow);
}

TEST_F(PainterTextTest, SecondFontRules)
{
    painter->setFont2(&font10);
    // Exactly as wide as the box stays in the primary font.
    painter->drawText(20, 20, 100, 100, TEXT_LINES, String(u"abcdefghij"));
    EXPECT_EQ(ink(), Rectangle(20, 20, 99, 20));

    // Line alignment measures with the primary font even for a second-font
    // line: blockW is 55 (second font), the first line's offset 55 - 110.
    painter->fill(static_cast<int>(BG));
    painter->drawText(100, 100, 100, 100, TEXT_LINES | TEXT_LINE_RIGHT, String(u"abcdefghijk|ab"));
    // The first line starts at 100 + (55 - 110) = 45, left of the box, and the second at 100 + (55
    // - 20) = 135.
    const std::vector<Rectangle> aligned{{45, 100, 54, 10}, {135, 112, 19, 20}};
    EXPECT_EQ(lines(), aligned);

    // Without TEXT_LINES the second font is never used.
    painter->fill(static_cast<int>(BG));
    painter->drawText(20, 20, 100, 40, TEXT_HCENTER, String(u"abcdefghijk"));
    // font10 is still set, yet the text is centred at its 20 px width: 20 + (100 - 110) / 2 = 15.
    EXPECT_EQ(ink(), Rectangle(15, 20, 109, 20));
}

// Asked for, a line too wide for the box is cut to it and ends in an
// ellipsis (a glyph box of its own here), in whichever font draws it, and is
// placed by what is drawn: every pixel stays inside the box (100..199).
TEST_F(PainterTextTest, EllipsisKeepsEveryLineInTheBox)
{
    struct Case {
        const char* name;
        int flags;
        bool second;
        const char16_t* text;
        std::vector<Rectangle> expected;
    };
    const int E = TEXT_ELLIPSIS;
    // Ten glyphs of 10 px fill the box, so a cut line keeps nine and the dots. A blank left at the
    // cut is dropped, which leaves eight and the dots, 89 px of ink. The first emoji takes UTF-16
    // units nine and ten, so a cut counted in units would split it; it counts as one glyph. In the
    // second font 20 glyphs of 5 px fit. Its right-aligned line starts at 100 + (55 - 55), unlike
    // in SecondFontRules, where the primary width is used.
    const Case cases[] = {
        {"fits: unchanged", E, false, u"abcdefghij", {{100, 100, 99, 20}}},
        {"nine and the dots", E, false, u"abcdefghijk", {{100, 100, 99, 20}}},
        {"centred: from the box's edge", E | TEXT_HCENTER, false, u"abcdefghijklmnop", {{100, 100, 99, 20}}},
        {"right: the same", E | TEXT_RIGHT, false, u"abcdefghijklmnop", {{100, 100, 99, 20}}},
        {"no blank before the dots", E, false, u"abcdefgh ijk", {{100, 100, 89, 20}}},
        {"a pair is not split", E, false, u"abcdefgh\U0001F3B5\U0001F3B5x", {{100, 100, 99, 20}}},
        {"second font placed by its own width",
         E | TEXT_LINES | TEXT_LINE_RIGHT,
         true,
         u"abcdefghijk|ab",
         {{100, 100, 54, 10}, {135, 112, 19, 20}}},
        {"too wide for the second font too", E | TEXT_LINES, true, u"abcdefghijklmnopqrstuvwxyz", {{100, 100, 99, 10}}},
        {"centred lines",
         E | TEXT_LINES | TEXT_HCENTER | TEXT_LINE_HCENTER,
         false,
         u"abcdefghijklmno|abc",
         {{100, 100, 99, 20}, {135, 125, 29, 20}}},
    };
    for (const Case& c : cases) {
        painter->fill(static_cast<int>(BG));
        painter->setFont2(c.second ? &font10 : nullptr);
        painter->drawText(100, 100, 100, 60, c.flags, String(c.text));
        EXPECT_EQ(lines(), c.expected) << c.name;
    }
}

TEST_F(PainterTextTest, LabelAndValue)
{
    // The label is right-aligned: three glyphs advance 30, so it starts at 110 - 30 = 80. The two
    // windows measured below meet at column 114, inside the 8 px gap, so each holds the ink of one
    // string.
    painter->drawTextEx(10, 5, 110, String(u"abc"), String(u"de"), 8);
    // The label's advance ends at 110 (its last box one column short); the value starts at 118.
    EXPECT_EQ(inkBounds(*painter->m_canvas, BG, Rectangle(0, 0, 114, 300)), Rectangle(80, 5, 29, 20));
    EXPECT_EQ(inkBounds(*painter->m_canvas, BG, Rectangle(114, 0, 186, 300)), Rectangle(118, 5, 19, 20));
}

TEST_F(PainterTextTest, SetFontKeepsTheCanvasFontWhenNoPlatformFontComes)
{
    bFont broken(0, false, false);  // the platform refuses size 0
    // SetUp selected the 20 px font, so finding size 20 afterwards shows that a failed setFont
    // leaves the selection alone.
    painter->setFont(broken);
    std::unique_ptr<Font> current(painter->m_canvas->GetFontN());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetSize(), 20);
}

TEST_F(PainterTextTest, BoxTextWithoutCanvasFontIsPlainText)
{
    // A painter of its own, because the fixture's already had setFont called in SetUp.
    bPainter bare(nullptr, 100, 100);
    bare.fill(static_cast<int>(BG));
    bare.drawText(10, 10, 50, 50, TEXT_HCENTER | TEXT_LINES, String(u"a|b"));  // must not measure with no font
    EXPECT_EQ(inkBounds(*bare.m_canvas, BG).width, 0);
}

}  // namespace
