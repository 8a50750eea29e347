// Right-to-left lines with the real faces: Hebrew and Arabic read right to
// left on screen, numbers and Latin inside them keep their own order, Arabic
// letters are joined. A line is compared with the same glyphs drawn one at a
// time, left to right, in the order the line must show them. The drawn lines
// are kept as a picture (the build folder's test-artefacts/bidi.png) for a
// person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/internal/BidiLine.h"
#include "platform/graphics/internal/FontImpl.h"
#include "tests/graphics/CanvasInk.h"
#include "tests/support/frames/FrameCheck.h"

using namespace Osp::Graphics;
using Osp::Base::E_SUCCESS;
using Osp::Base::String;

namespace {

constexpr int W = 400, H = 40;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

struct Surface {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(W) * H);
    Canvas canvas;
    explicit Surface(const Font& font)
    {
        canvas.ConstructView(pixels.data(), W, H, W);
        canvas.SetBackgroundColor(Color(WHITE));
        canvas.Clear();
        canvas.SetForegroundColor(Color(0xFF000000));
        canvas.SetFont(font);
    }
};

int width(const Font& font, const std::u16string& s)
{
    Dimension d;
    font.GetTextExtent(String(s.c_str()), static_cast<int>(s.size()), d);
    return d.width;
}

// The characters drawn one by one from the left, each at the pen the ones
// before it moved.
std::vector<uint32_t> pieces(const Font& font, const std::u16string& visual)
{
    Surface out(font);
    int x = 4;
    for (char16_t c : visual) {
        const std::u16string one(1, c);
        out.canvas.DrawText(Point(x, 4), String(one.c_str()));
        x += width(font, one);
    }
    return out.pixels;
}

struct Line {
    const char* name;
    const char16_t* logical;
    const char16_t* visual;  // left to right on screen, Arabic as presentation forms
};

const Line LINES[] = {
    {"Hebrew reads right to left", u"שלום", u"םולש"},
    // The number follows the Hebrew word, so it joins its run (on its left), its digits in order.
    {"Latin and a number keep their order", u"Song שלום 12", u"Song 12 םולש"},
    {"a Hebrew paragraph puts its first word right", u"שלום Song 12", u"Song 12 םולש"},
    // Seen initial, lam-alef as one final ligature, meem isolated.
    {"Arabic letters are joined", u"سلام", u"\uFEE1\uFEFC\uFEB3"},
};

}  // namespace

TEST(Bidi, LinesShowInReadingOrder)
{
    Font::UseTestMetrics(false);
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 24), E_SUCCESS);
    if (!font.GetImpl()->face) GTEST_SKIP() << "no font face installed (fontconfig found none)";

    std::vector<uint32_t> sheet;
    for (const Line& l : LINES) {
        Surface line(font);
        ASSERT_EQ(line.canvas.DrawText(Point(4, 4), String(l.logical)), E_SUCCESS) << l.name;
        EXPECT_TRUE(line.pixels == pieces(font, l.visual)) << l.name;
        // Measured as drawn, so a cut line and its dots fit where they are put.
        EXPECT_EQ(width(font, l.logical), width(font, l.visual)) << l.name;
        sheet.insert(sheet.end(), line.pixels.begin(), line.pixels.end());
    }

    // Joined letters differ from the same letters standing alone.
    Surface joined(font);
    joined.canvas.DrawText(Point(4, 4), String(u"سلام"));
    EXPECT_FALSE(joined.pixels == pieces(font, u"مالس")) << "Arabic drawn as isolated letters";

    EXPECT_TRUE(zimtest::keepArtefact("bidi.png", zimtest::Frame{W, H * static_cast<int>(std::size(LINES)), sheet}));
}

// Lines without a right-to-left character never reach the algorithm.
TEST(Bidi, LeftToRightLinesSkipTheReordering)
{
    Font::UseTestMetrics(false);
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 24), E_SUCCESS);
    Surface out(font);
    const size_t before = bidiLinesReordered();
    for (const char16_t* s : {u"Song 12", u"Björk – Jóga", u"Пётр Чайковский", u"王菲 – 红豆", u"Party \U0001F3B5"}) {
        out.canvas.DrawText(Point(4, 4), String(s));
        width(font, s);
    }
    EXPECT_EQ(bidiLinesReordered(), before);
    out.canvas.DrawText(Point(4, 4), String(u"שלום"));
    EXPECT_EQ(bidiLinesReordered(), before + 1);
}

// A right-to-left title too wide for its box is cut, ends in the dots on its
// reading end (the left), and stays inside the box (kept as
// test-artefacts/bidi-cut.png).
TEST(Bidi, TooWideRightToLeftLineEndsInDotsInsideItsBox)
{
    Font::UseTestMetrics(false);
    bFont font{20, false, false};
    if (!font.font() || !font.font()->GetImpl()->face) GTEST_SKIP() << "no font face installed";
    bPainter painter(nullptr, 300, 60);
    painter.fill(static_cast<int>(WHITE));
    painter.setColor(0xFF000000u);
    painter.setFont(font);
    const int boxX = 50, boxW = 120;
    painter.drawText(boxX, 10, boxW, 40, TEXT_VCENTER | TEXT_ELLIPSIS, String(u"עומר אדם – שיר אהבה ארוך מאוד"));
    const Rectangle ink = zimtest::inkBounds(*painter.m_canvas, WHITE);
    ASSERT_GT(ink.width, 0);
    EXPECT_GE(ink.x, boxX);
    EXPECT_LE(ink.x + ink.width, boxX + boxW);
    // The dots' three ink columns come first from the left, on the baseline.
    Surface dots(*font.font());
    dots.canvas.DrawText(Point(0, 0), String(u"\u2026"));
    const Rectangle d = zimtest::inkBounds(dots.canvas, WHITE);
    const Rectangle left = zimtest::inkBounds(*painter.m_canvas, WHITE, Rectangle(ink.x, 10, d.width, 40));
    EXPECT_EQ(left.height, d.height) << "the line does not start with the dots";

    EXPECT_TRUE(
        zimtest::keepArtefact("bidi-cut.png", zimtest::Frame{300, 60, zimtest::canvasPixels(*painter.m_canvas)}));
}
