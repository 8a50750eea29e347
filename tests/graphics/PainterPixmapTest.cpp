// Bitmap drawing through the painter: the clip rule of drawPixmap against the
// clip recorded at construction, drawPixmapEx against the canvas's current
// clip, rotation about the centre, and the painter's lifecycle.

#include <gtest/gtest.h>

#include <memory>

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "tests/graphics/CanvasInk.h"

using Osp::Base::String;
using Osp::Graphics::Bitmap;
using Osp::Graphics::Canvas;
using Osp::Graphics::Rectangle;
using zimtest::inkBounds;
using zimtest::pixelAt;

namespace {

constexpr uint32_t BG = 0xFF000000u;

// Opaque pixels that tell where they came from: 0xFF, 0x00, row, column.
std::unique_ptr<Bitmap> coded(int w, int h)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (y << 8) | x | 0x00800000u;
    auto b = std::make_unique<Bitmap>();
    EXPECT_EQ(b->Construct(w, h, std::move(px)), Osp::Base::E_SUCCESS);
    return b;
}

uint32_t codeOf(int col, int row) { return 0xFF800000u | (row << 8) | col; }

// A painter over a 200 x 200 canvas whose clip was (20, 20, 100, 100) when the
// painter was made, and is the whole canvas again afterwards.
std::unique_ptr<bPainter> painterWithRecordedClip()
{
    auto* canvas = new Canvas;
    canvas->Construct(Rectangle(0, 0, 200, 200));
    canvas->SetClipBounds(Rectangle(20, 20, 100, 100));
    auto p = std::make_unique<bPainter>(canvas, 200, 200);
    canvas->SetClipBounds(Rectangle(0, 0, 200, 200));
    p->fill(static_cast<int>(BG));
    return p;
}

struct PixmapCase {
    const char* name;
    int x, y;
    bool clip;
    Rectangle drawn;     // where ink lands; width 0 for nothing
    int srcCol, srcRow;  // the source pixel at the top-left of drawn
};

class PainterDrawPixmap : public ::testing::TestWithParam<PixmapCase> {};

TEST_P(PainterDrawPixmap, CutsToTheRecordedClip)
{
    const PixmapCase& c = GetParam();
    auto p = painterWithRecordedClip();
    EXPECT_EQ(p->m_clip, Rectangle(20, 20, 100, 100));
    auto bmp = coded(50, 50);
    p->drawPixmap(c.x, c.y, bmp.get(), c.clip);
    const Rectangle ink = inkBounds(*p->m_canvas, BG);
    EXPECT_EQ(ink, c.drawn);
    if (c.drawn.width > 0) {
        EXPECT_EQ(pixelAt(*p->m_canvas, ink.x, ink.y), codeOf(c.srcCol, c.srcRow));
    }
}

INSTANTIATE_TEST_SUITE_P(Clip, PainterDrawPixmap,
                         ::testing::Values(PixmapCase{"inside_uncut", 30, 30, true, {30, 30, 50, 50}, 0, 0},
                                           PixmapCase{"left_cut", 10, 30, true, {20, 30, 40, 50}, 10, 0},
                                           PixmapCase{"top_left_cut", 0, 5, true, {20, 20, 30, 35}, 20, 15},
                                           PixmapCase{"bottom_right_cut", 100, 100, true, {100, 100, 20, 20}, 0, 0},
                                           PixmapCase{"right_of_clip", 130, 30, true, {0, 0, 0, 0}, 0, 0},
                                           PixmapCase{"above_clip", 30, -40, true, {0, 0, 0, 0}, 0, 0},
                                           PixmapCase{"no_clip_draws_whole", 10, 30, false, {10, 30, 50, 50}, 0, 0}),
                         [](const ::testing::TestParamInfo<PixmapCase>& i) { return std::string(i.param.name); });

TEST(PainterPixmap, LeftOverhangOnAScreenSizedClip)
{
    bPainter p(nullptr, 320, 480);
    p.fill(static_cast<int>(BG));
    auto bmp = coded(50, 50);
    p.drawPixmap(-10, 0, bmp.get(), true);  // the source part (10, 0, 40, 50) at (0, 0)
    EXPECT_EQ(inkBounds(*p.m_canvas, BG), Rectangle(0, 0, 40, 50));
    EXPECT_EQ(pixelAt(*p.m_canvas, 0, 0), codeOf(10, 0));
    EXPECT_EQ(pixelAt(*p.m_canvas, 39, 49), codeOf(49, 49));
}

TEST(PainterPixmap, PartIsCutToTheCurrentCanvasClip)
{
    auto p = painterWithRecordedClip();  // recorded clip (20,20,100,100) must not matter here
    p->m_canvas->SetClipBounds(Rectangle(40, 40, 50, 50));
    auto bmp = coded(50, 50);
    p->drawPixmapEx(30, 60, bmp.get(), 5, 5, 30, 40);  // left cut by 10, bottom by 10
    p->m_canvas->SetClipBounds(Rectangle(0, 0, 200, 200));
    EXPECT_EQ(inkBounds(*p->m_canvas, BG), Rectangle(40, 60, 20, 30));
    EXPECT_EQ(pixelAt(*p->m_canvas, 40, 60), codeOf(15, 5));

    p->fill(static_cast<int>(BG));
    p->drawPixmapEx(150, 150, bmp.get(), 0, 0, 10, 10);  // whole canvas clip: uncut
    EXPECT_EQ(inkBounds(*p->m_canvas, BG), Rectangle(150, 150, 10, 10));

    p->fill(static_cast<int>(BG));
    p->drawPixmapEx(195, 10, bmp.get(), 0, 0, 10, 10);  // past the right edge: 5 columns remain
    EXPECT_EQ(inkBounds(*p->m_canvas, BG), Rectangle(195, 10, 5, 10));
}

TEST(PainterPixmap, RotatesAboutTheCentre)
{
    bPainter p(nullptr, 100, 100);
    auto bmp = coded(4, 2);
    struct Turn {
        int degrees;
        Rectangle drawn;
        int atX, atY, srcCol, srcRow;  // a destination pixel and where it comes from
    };
    // Centre (2, 1) lands on (52, 51).
    const Turn turns[] = {
        {0, {50, 50, 4, 2}, 50, 50, 0, 0},   {90, {51, 49, 2, 4}, 51, 49, 0, 1},  // clockwise: bottom-left to top-left
        {90, {51, 49, 2, 4}, 52, 49, 0, 0},  {-270, {51, 49, 2, 4}, 51, 49, 0, 1},
        {180, {50, 50, 4, 2}, 50, 50, 3, 1}, {450, {51, 49, 2, 4}, 52, 52, 3, 0}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.degrees);
        p.fill(static_cast<int>(BG));
        p.rotatePixmap(50, 50, bmp.get(), t.degrees);
        EXPECT_EQ(inkBounds(*p.m_canvas, BG), t.drawn);
        EXPECT_EQ(pixelAt(*p.m_canvas, t.atX, t.atY), codeOf(t.srcCol, t.srcRow));
    }
    // Any angle: a 45 degree turn keeps the centre pixel and stays near the centre.
    p.fill(static_cast<int>(BG));
    auto square = coded(20, 20);
    p.rotatePixmap(40, 40, square.get(), 45);
    const Rectangle ink = inkBounds(*p.m_canvas, BG);
    EXPECT_GE(ink.x, 50 - 15);
    EXPECT_LE(ink.x + ink.width, 50 + 15);
    EXPECT_GT(ink.width, 20);
}

TEST(PainterLifecycle, ConstructionAndDone)
{
    bPainter own(nullptr, 64, 32);
    ASSERT_NE(own.m_canvas, nullptr);
    EXPECT_EQ(own.m_canvas->GetBounds(), Rectangle(0, 0, 64, 32));
    EXPECT_EQ(own.m_clip, Rectangle(0, 0, 64, 32));
    EXPECT_EQ(own.m_width, 64);
    EXPECT_EQ(own.m_height, 32);
    EXPECT_EQ(own.m_font2, nullptr);

    auto* canvas = new Canvas;
    canvas->Construct(Rectangle(0, 0, 50, 50));
    canvas->SetClipBounds(Rectangle(5, 6, 10, 11));
    bPainter given(canvas, 480, 800);
    EXPECT_EQ(given.m_canvas, canvas);
    EXPECT_EQ(given.m_clip, Rectangle(5, 6, 10, 11));

    // After done() (or with a canvas that could not be made) nothing draws and nothing breaks.
    bFont font(20, false, false);
    auto bmp = coded(4, 4);
    bPainter failed(nullptr, 0, 0);
    EXPECT_EQ(failed.m_canvas, nullptr);
    given.done();
    EXPECT_EQ(given.m_canvas, nullptr);
    for (bPainter* p : {&given, &failed}) {
        p->setColor(0xFFFFFFFFu);
        p->fill(0);
        p->fillRect(0, 0, 5, 5, 0xFFFFFFFFu);
        p->fillEllipse(0, 0, 5, 5, 0xFFFFFFFFu);
        p->setFont(font);
        p->drawText(0, 0, String(u"x"));
        p->drawText(0, 0, 10, 10, TEXT_LINES, String(u"x|y"));
        p->drawTextEx(0, 0, 5, String(u"a"), String(u"b"), 2);
        p->drawPixmap(0, 0, bmp.get(), true);
        p->drawPixmapEx(0, 0, bmp.get(), 0, 0, 2, 2);
        p->rotatePixmap(0, 0, bmp.get(), 30);
        p->done();
    }
    // A null bitmap draws nothing.
    own.fill(static_cast<int>(BG));
    own.drawPixmap(0, 0, nullptr, true);
    own.drawPixmapEx(0, 0, nullptr, 0, 0, 4, 4);
    own.rotatePixmap(0, 0, nullptr, 90);
    EXPECT_EQ(inkBounds(*own.m_canvas, BG).width, 0);
}

TEST(PainterFill, ColoursKeepTheirAlpha)
{
    bPainter p(nullptr, 20, 20);
    p.fill(static_cast<int>(0xFFFFFFFFu));
    p.fillRect(2, 2, 4, 4, 0x80FF0000u);
    EXPECT_EQ(pixelAt(*p.m_canvas, 3, 3), 0xFFFF7F7Fu);
    EXPECT_EQ(pixelAt(*p.m_canvas, 6, 6), 0xFFFFFFFFu);
    p.fill(0x40000000);
    EXPECT_EQ(pixelAt(*p.m_canvas, 3, 3), 0x40000000u) << "fill replaces, it does not blend";
}

}  // namespace
