// The short rectangle list behind partial repaints and presents, and the
// canvas's clip region, measuring and screen damage built on it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/device/FrameBuffer.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/DirtyRegion.h"

using namespace Osp::Graphics;

namespace {

// The right and bottom edges are exclusive, so a rectangle at x 0 with width 8 covers columns 0 to
// 7, and an empty one covers nothing.
bool covers(const DirtyRegion& region, int x, int y)
{
    for (const Rectangle& r : region)
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
}

TEST(DirtyRegionTest, MergesWhatOverlapsMuchAndKeepsApartWhatDoesNot)
{
    struct Case {
        Rectangle a, b;
        int count;
        Rectangle first;
    };
    // In the first case the squares share 30 x 30 pixels, so together they hold 1600 + 1600 - 900
    // = 2300, and their 50 x 50 box adds just 200 more. The box around the far pair would be 340 x
    // 640 for 3200 pixels of content, so that pair stays as two entries.
    const Case cases[] = {
        {{0, 0, 40, 40}, {10, 10, 40, 40}, 1, {0, 0, 50, 50}},    // much overlap: the box
        {{0, 0, 40, 40}, {5, 5, 10, 10}, 1, {0, 0, 40, 40}},      // inside
        {{0, 0, 40, 40}, {40, 0, 40, 40}, 1, {0, 0, 80, 40}},     // side by side
        {{0, 0, 40, 40}, {300, 600, 40, 40}, 2, {0, 0, 40, 40}},  // far apart
        {{0, 0, 40, 40}, {0, 0, 0, 40}, 1, {0, 0, 40, 40}},       // empty is ignored
    };
    for (const Case& c : cases) {
        DirtyRegion r;
        r.add(c.a);
        r.add(c.b);
        EXPECT_EQ(r.count(), c.count) << (&c - cases);
        EXPECT_EQ(r[0], c.first) << (&c - cases);
    }
}

TEST(DirtyRegionTest, StaysShortAndStillCoversEveryPixelAdded)
{
    DirtyRegion region;
    std::vector<Rectangle> added;
    // The steps scatter small rectangles over the area in the same way on each run: i = 5 gives
    // (485 % 440, 905 % 760) = (45, 145), sized 8 x 11.
    for (int i = 0; i < 40; ++i) {
        const Rectangle r((i * 97) % 440, (i * 181) % 760, 8 + i % 5, 6 + i % 7);
        region.add(r);
        added.push_back(r);
        // Checked after each add, not just at the end, so the list may not reach the limit even
        // for a moment.
        ASSERT_LT(region.count(), DirtyRegion::MAX_RECTS);
    }
    // Merging may cover more than was added but must not lose a pixel, since a lost one would stay
    // stale on the screen.
    for (const Rectangle& r : added)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) ASSERT_TRUE(covers(region, x, y)) << x << "," << y;
    region.clipTo(Rectangle(0, 0, 100, 100));
    for (const Rectangle& r : region) EXPECT_LE(r.x + r.width, 100);
}

class CanvasRegionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Osp::Base::IsFailed(canvas.Construct(Rectangle(0, 0, 64, 64)))); }
    // The row length 64 is the width given in SetUp, so (3, 44) is read at index 44 * 64 + 3 =
    // 2819. The pixel is copied out before Unlock, because the pointer belongs to the lock.
    uint32_t at(int x, int y)
    {
        BufferInfo info;
        canvas.Lock(info);
        const uint32_t p = static_cast<const uint32_t*>(info.pPixels)[y * 64 + x];
        canvas.Unlock();
        return p;
    }
    Canvas canvas;
};

TEST_F(CanvasRegionTest, DrawingStaysInsideTheClipRegion)
{
    DirtyRegion region;
    region.add(Rectangle(0, 0, 8, 8));
    region.add(Rectangle(40, 40, 8, 8));
    canvas.SetClipRegion(region);
    // The opaque and the blended colour are both tried, so that each kind of fill has to respect
    // the region.
    canvas.FillRectangle(Color(0xFFFF0000u), Rectangle(0, 0, 64, 64));  // opaque: a plain fill
    canvas.FillRectangle(Color(0x8000FF00u), Rectangle(0, 0, 64, 64));  // blended
    EXPECT_NE(at(3, 3), 0u);
    EXPECT_NE(at(44, 44), 0u);
    EXPECT_EQ(at(20, 20), 0u) << "between the rectangles nothing is drawn";
    // Column 3 belongs to the first rectangle and row 44 to the second, so a clip that tested the
    // two axes separately, or used the box around both, would paint here.
    EXPECT_EQ(at(3, 44), 0u);
    // Setting plain bounds replaces the region, so the gap at (20, 20) can be drawn again.
    canvas.SetClipBounds(canvas.GetBounds());
    canvas.FillRectangle(Color(0xFFFF0000u), Rectangle(0, 0, 64, 64));
    EXPECT_NE(at(20, 20), 0u) << "one rectangle clips again";
}

TEST_F(CanvasRegionTest, MeasuringDrawsNothingAndTellsWhereDrawingWouldLand)
{
    canvas.SetMeasureOnly(true);
    canvas.FillRectangle(Color(0xFFFF0000u), Rectangle(10, 12, 5, 6));
    canvas.FillRectangle(Color(0xFFFF0000u), Rectangle(60, 60, 20, 20));  // cut to the bounds
    EXPECT_EQ(at(11, 13), 0u);
    // The second fill would reach 80 but ends at 64. The box around both then runs from (10, 12)
    // to (64, 64), which is 54 x 52.
    EXPECT_EQ(canvas.TakeInkBounds(), Rectangle(10, 12, 54, 52));
    EXPECT_EQ(canvas.TakeInkBounds(), Rectangle());  // taken: afresh
    canvas.SetMeasureOnly(false);
    canvas.FillRectangle(Color(0xFFFF0000u), Rectangle(10, 12, 5, 6));
    EXPECT_NE(at(11, 13), 0u);
    // Ink is recorded in normal drawing too, and nothing is left over from the measuring.
    EXPECT_EQ(canvas.TakeInkBounds(), Rectangle(10, 12, 5, 6));
}

TEST(ScreenCanvasTest, DrawingDamagesTheFrameAndAnotherCanvasMakesItLost)
{
    Osp::Device::FrameBuffer& fb = Osp::Device::screenBuffer();
    fb.resize(100, 100);
    Canvas form, box;
    ASSERT_FALSE(Osp::Base::IsFailed(form.Construct()));
    ASSERT_FALSE(Osp::Base::IsFailed(box.Construct()));
    EXPECT_TRUE(form.IsContentLost()) << "nothing of it is on the screen yet";
    EXPECT_EQ(fb.damage.area(), 100 * 100) << "a resized frame is shown whole";
    // Without this the whole-frame damage from the resize would hide the 25 pixels of the next
    // fill.
    fb.damage.clear();
    form.FillRectangle(Color(0xFF0000FFu), Rectangle(10, 10, 5, 5));
    EXPECT_FALSE(form.IsContentLost());
    EXPECT_EQ(fb.damage.area(), 25);
    // This pixel lies outside what the form drew, so the form's content counts as lost even
    // without an overlap.
    box.FillRectangle(Color(0xFF00FF00u), Rectangle(0, 0, 1, 1));
    EXPECT_TRUE(form.IsContentLost());

    Canvas own;
    ASSERT_FALSE(Osp::Base::IsFailed(own.Construct(Rectangle(0, 0, 8, 8))));
    EXPECT_TRUE(own.IsContentLost()) << "nothing drawn on it yet";
    own.FillRectangle(Color(0xFF00FF00u), Rectangle(0, 0, 1, 1));
    EXPECT_FALSE(own.IsContentLost()) << "off screen, nobody else draws";
}

}  // namespace
