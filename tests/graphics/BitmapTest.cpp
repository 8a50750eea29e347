// The platform bitmap: construction rules, locking, and the premultiplied
// image kept for drawing, remade only after the pixels changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/FrameBuffer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/graphics/CanvasInk.h"

using namespace Osp::Graphics;
using Osp::Base::E_SUCCESS;
using zimtest::pixelAt;

namespace {

TEST(BitmapConstruct, EmptyIsTransparentBlackAndLocks)
{
    Bitmap b;
    BufferInfo info;
    EXPECT_NE(b.Lock(info), E_SUCCESS) << "nothing to lock yet";
    ASSERT_EQ(b.Construct(Dimension(5, 3), PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    ASSERT_EQ(b.Lock(info), E_SUCCESS);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.pitch, 20);
    EXPECT_EQ(info.bitsPerPixel, 32);
    const auto* px = static_cast<const uint32_t*>(info.pPixels);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(px[i], 0u);
    EXPECT_EQ(b.Unlock(), E_SUCCESS);
    EXPECT_NE(b.Unlock(), E_SUCCESS) << "unlock without lock";
}

TEST(BitmapConstruct, RefusesWhatItCannotHold)
{
    const Dimension bad[] = {{0, 5}, {5, -1}, {Bitmap::MAX_SIDE + 1, 1}, {16384, 16384}};
    for (const Dimension& d : bad) {
        Bitmap b;
        EXPECT_NE(b.Construct(d, PIXEL_FORMAT_ARGB8888), E_SUCCESS) << d.width << "x" << d.height;
        EXPECT_EQ(b.CompositorImage(), nullptr);
    }
    Bitmap b;
    EXPECT_NE(b.Construct(Dimension(4, 4), PIXEL_FORMAT_RGB565), E_SUCCESS);
    EXPECT_NE(b.Construct(2, 2, std::vector<uint32_t>(3)), E_SUCCESS) << "pixel count must match";
}

TEST(BitmapConstruct, FromCanvasAndScreenReadStraightAlpha)
{
    Canvas c;
    ASSERT_EQ(c.Construct(Rectangle(0, 0, 10, 10)), E_SUCCESS);
    c.FillRectangle(Color(0x80FF0000u), Rectangle(2, 2, 2, 2));
    Bitmap b;
    ASSERT_EQ(b.Construct(c, Rectangle(2, 2, 3, 1)), E_SUCCESS);
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.Pixels()[0], 0x80FF0000u);
    EXPECT_EQ(b.Pixels()[2], 0u);

    Osp::Device::FrameBuffer& fb = Osp::Device::screenBuffer();
    fb.pixels[static_cast<size_t>(1) * fb.width + 3] = 0xFF445566u;
    Bitmap s;
    ASSERT_EQ(s.Construct(Rectangle(3, 1, 2, 2)), E_SUCCESS);
    EXPECT_EQ(s.Pixels()[0], 0xFF445566u);
}

TEST(BitmapCache, RemadeOnlyAfterThePixelsChanged)
{
    std::vector<uint32_t> px(4 * 4, 0x80FF0000u);
    Bitmap b;
    ASSERT_EQ(b.Construct(4, 4, std::move(px)), E_SUCCESS);
    Canvas c;
    ASSERT_EQ(c.Construct(Rectangle(0, 0, 4, 4)), E_SUCCESS);
    c.SetBackgroundColor(Color(0xFFFFFFFFu));

    for (int i = 0; i < 3; ++i) {
        c.Clear();
        c.DrawBitmap(Point(0, 0), b);
    }
    EXPECT_EQ(b.CompositorBuilds(), 1u) << "no conversion per draw";
    EXPECT_EQ(pixelAt(c, 1, 1), 0xFFFF7F7Fu);

    BufferInfo info;
    ASSERT_EQ(b.Lock(info), E_SUCCESS);
    static_cast<uint32_t*>(info.pPixels)[5] = 0xFF0000FFu;
    b.Unlock();
    c.Clear();
    c.DrawBitmap(Point(0, 0), b);
    EXPECT_EQ(b.CompositorBuilds(), 2u);
    EXPECT_EQ(pixelAt(c, 1, 1), 0xFF0000FFu) << "the new pixel is drawn";
    EXPECT_EQ(pixelAt(c, 0, 0), 0xFFFF7F7Fu);

    // An opaque bitmap that turns translucent again must blend again.
    b.MutablePixels()[5] = 0x00000000u;
    c.Clear();
    c.DrawBitmap(Point(0, 0), b);
    EXPECT_EQ(pixelAt(c, 1, 1), 0xFFFFFFFFu);

    // Re-constructing replaces the pixels the cache pointed into.
    ASSERT_EQ(b.Construct(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u)), E_SUCCESS);
    c.Clear();
    c.DrawBitmap(Point(0, 0), b);
    EXPECT_EQ(pixelAt(c, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(c, 2, 2), 0xFFFFFFFFu);
}

}  // namespace

// A translucent bitmap larger than the screen is premultiplied only where a
// draw can show it: the canvas gets the same pixels as from a bitmap of just
// that part, the part is reused while draws stay inside it, and a draw of
// another part makes that one.
TEST(BitmapCache, ALargeTranslucentBitmapIsPremultipliedOnlyWhereItShows)
{
    const int w = 1200, h = 1000;
    static_assert(static_cast<long long>(w) * h > Bitmap::LARGE_PIXELS);
    auto pixel = [](int x, int y) {
        return static_cast<uint32_t>(((x * 7 + y) & 0xFF) << 24 | (x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x40);
    };
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
    Bitmap big;
    ASSERT_EQ(big.Construct(w, h, std::move(px)), E_SUCCESS);

    const int cw = 160, ch = 90;
    struct Case {
        Point at;         // where the big bitmap is drawn
        uint64_t builds;  // premultiplied parts made so far
    };
    const Case cases[] = {
        {Point(-500, -300), 1},
        {Point(-500, -300), 1},   // the same part again: kept
        {Point(-1100, -950), 2},  // the far corner, cut by the bitmap's edge
        {Point(40, 20), 3},       // the top-left corner, cut by the canvas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        Canvas viaBig, viaPart;
        ASSERT_EQ(viaBig.Construct(Rectangle(0, 0, cw, ch)), E_SUCCESS);
        ASSERT_EQ(viaPart.Construct(Rectangle(0, 0, cw, ch)), E_SUCCESS);
        for (Canvas* canvas : {&viaBig, &viaPart}) {
            canvas->SetBackgroundColor(Color(0xFF336699u));
            canvas->Clear();
        }
        ASSERT_EQ(viaBig.DrawBitmap(c.at, big), E_SUCCESS);
        EXPECT_EQ(big.CompositorBuilds(), c.builds);
        // The expected picture: a small bitmap of the shown part, premultiplied whole.
        const int x0 = std::max(0, -c.at.x), y0 = std::max(0, -c.at.y);
        const int pw = std::min(w - x0, cw - std::max(0, c.at.x)), ph = std::min(h - y0, ch - std::max(0, c.at.y));
        std::vector<uint32_t> partPixels(static_cast<size_t>(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) partPixels[static_cast<size_t>(y) * pw + x] = pixel(x0 + x, y0 + y);
        Bitmap part;
        ASSERT_EQ(part.Construct(pw, ph, std::move(partPixels)), E_SUCCESS);
        ASSERT_EQ(viaPart.DrawBitmap(Point(std::max(0, c.at.x), std::max(0, c.at.y)), part), E_SUCCESS);
        int differing = 0;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) differing += pixelAt(viaBig, x, y) != pixelAt(viaPart, x, y);
        EXPECT_EQ(differing, 0);
    }
}
