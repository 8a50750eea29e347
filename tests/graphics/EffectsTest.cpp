#include <gtest/gtest.h>

#include <functional>

#include "graphics/bPixmap.h"
#include "tests/graphics/PixmapFixture.h"

namespace {

using pixmaptest::label;
using pixmaptest::labelled;
using pixmaptest::Pixels;
using pixmaptest::pixelsOf;
using pixmaptest::setPixels;

struct PixelCase {
    const char* name;
    std::function<void(bPixmap&)> op;
    uint32_t in, out;
};

TEST(EffectsTest, PerPixelValues)
{
    const PixelCase cases[] = {
        {"opacity 0.33 opaque", [](bPixmap& p) { p.changeOpacity(0.33f); }, 0xFF336699, 0x53336699},
        {"opacity 0.33 alpha 3", [](bPixmap& p) { p.changeOpacity(0.33f); }, 0x03FFFFFF, 0x00000000},
        {"opacity negative", [](bPixmap& p) { p.changeOpacity(-2.0f); }, 0xFF336699, 0x00000000},
        {"opacity huge", [](bPixmap& p) { p.changeOpacity(1e30f); }, 0x01336699, 0xFF336699},
        {"alpha 1.5", [](bPixmap& p) { p.setAlpha(1.5f); }, 0x10336699, 0xFF336699},
        {"alpha -1", [](bPixmap& p) { p.setAlpha(-1.0f); }, 0xFF336699, 0x00336699},
        {"alpha 0.5", [](bPixmap& p) { p.setAlpha(0.5f); }, 0xFF336699, 0x7F336699},
        {"mask near", [](bPixmap& p) { EXPECT_TRUE(p.mask(0x00FF0000, 10)); }, 0xFFF80500, 0x00000000},
        {"mask far", [](bPixmap& p) { EXPECT_TRUE(p.mask(0x00FF0000, 10)); }, 0xFFF50A00, 0xFFF50A00},
        {"mask ignores alpha", [](bPixmap& p) { p.mask(0xFF000000, 1); }, 0x00000000, 0x00000000},
        {"gray", [](bPixmap& p) { p.gray(p); }, 0xFF804020, 0xFF484848},
        {"gray keeps alpha", [](bPixmap& p) { p.gray(p); }, 0x30804020, 0x30484848},
        {"brightness 1.5", [](bPixmap& p) { EXPECT_TRUE(p.correct(1.0, 1.5, 1.0, 0, 0, -1, -1)); }, 0x80102030,
         0x808F9FAF},
        {"brightness clamps", [](bPixmap& p) { p.correct(1.0, 1.5, 1.0, 0, 0, -1, -1); }, 0xFFA0B0C0, 0xFFFFFFFF},
        {"contrast 0.5", [](bPixmap& p) { p.correct(1.0, 1.0, 0.5, 0, 0, -1, -1); }, 0xFFFF8001, 0xFF7F4000},
        {"gamma 2", [](bPixmap& p) { p.correct(2.0, 1.0, 1.0, 0, 0, -1, -1); }, 0xFF40FF00, 0xFF7FFF00},
        {"identity correction", [](bPixmap& p) { EXPECT_TRUE(p.correct(1.0, 1.0, 1.0, 5, 5, 9, 9)); }, 0xFF123456,
         0xFF123456},
    };
    for (const PixelCase& c : cases) {
        bPixmap p;
        setPixels(p, 1, 1, {c.in});
        c.op(p);
        EXPECT_EQ(p.getPixel(0, 0), c.out) << c.name;
    }
}

TEST(EffectsTest, AutoCorrectMapsMeanToGreen150)
{
    struct Case {
        Pixels in;
        double bias;
        Pixels out;
    };
    const Case cases[] = {
        {{0xFF404040}, 0.0, {0xFF969696}},                          // mean 192 maps to 150
        {{0x00000000}, 0.0, {0xFF7E7E7E}},                          // mean 0 clamps to 24; alpha set
        {{0xFF604020, 0xFF000000}, 0.0, {0xFFFFF6E6, 0xFF363636}},  // mean 96; halves of R-G, B-G
        {{0xFF604020, 0xFF000000}, 0.5, {0xFF867666, 0xFF000000}},  // bias adds 128
    };
    for (const Case& c : cases) {
        bPixmap p;
        setPixels(p, static_cast<int>(c.in.size()), 1, c.in);
        EXPECT_TRUE(p.autoCorrect(c.bias));
        EXPECT_EQ(pixelsOf(p), c.out);
    }
    bPixmap empty;
    EXPECT_FALSE(empty.autoCorrect(0.0));
}

TEST(EffectsTest, CorrectRegionCountsRowsFromTheBottom)
{
    bPixmap p;
    setPixels(p, 2, 4, Pixels(8, 0xFF000000));
    // Region y 1, height 2 covers image rows 1 and 2; x 1 width 1 the right column.
    ASSERT_TRUE(p.correct(1.0, 1.5, 1.0, 1, 1, 1, 2));
    const uint32_t k = 0xFF000000, c = 0xFF7F7F7F;
    EXPECT_EQ(pixelsOf(p), (Pixels{k, k, k, c, k, c, k, k}));
}

TEST(EffectsTest, CorrectRefusesRegionsOutsideTheImage)
{
    bPixmap p;
    setPixels(p, 2, 2, Pixels(4, 0xFF000000));
    struct Region {
        int x, y, w, h;
    };
    for (const Region r : {Region{-1, 0, 1, 1}, Region{0, -3, 1, 1}, Region{2, 0, 1, 1}, Region{0, 2, -1, -1}})
        EXPECT_FALSE(p.correct(1.0, 1.5, 1.0, r.x, r.y, r.w, r.h)) << r.x << "," << r.y;
    EXPECT_EQ(pixelsOf(p), Pixels(4, 0xFF000000));
    bPixmap empty;
    EXPECT_FALSE(empty.correct(1.0, 1.5, 1.0, 0, 0, -1, -1));
}

TEST(EffectsTest, GlowAlphaAroundOpaqueAreas)
{
    // An opaque field with transparent holes: a hole shows the glow colour at
    // the halo alpha, normalised by the cells that fall inside the image.
    const int n = 21;
    struct Case {
        float radius;
        float strength;
        int hx, hy;
        uint32_t expected;
    };
    const Case cases[] = {
        {5.0f, 1.0f, 10, 10, 0x830000FF},  // a full field gives 133; the hole's own cell (256) is missing
        {5.0f, 1.0f, 0, 0, 0x8A0000FF},    // corner: 36 cells in range
        {1.0f, 1.0f, 10, 10, 0x000000FF},  // radius 1: only the centre cell weighs, and it is the hole
        {-2.0f, 1.0f, 10, 10, 0x000000FF},
        {5.0f, -1.0f, 10, 10, 0x000000FF},  // negative weights give no halo, not a wrapped alpha
    };
    for (const Case& c : cases) {
        Pixels px(n * n, 0xFFFFFFFF);
        px[static_cast<size_t>(c.hy * n + c.hx)] = 0;
        bPixmap src, out;
        setPixels(src, n, n, px);
        out.glow(c.radius, c.strength, 0xFF0000FF, src);
        ASSERT_EQ(out.width(), n);
        EXPECT_EQ(out.getPixel(c.hx, c.hy), c.expected) << c.radius << " at " << c.hx;
        EXPECT_EQ(out.getPixel(5, 3), 0xFFFFFFFFu);  // opaque source pixels stay on top
    }
}

// Quarter turns of a 3 x 2 image (pixel labels x + 16 y).
TEST(EffectsTest, QuarterTurnsAndMirrors)
{
    struct Case {
        int angle;
        bool mirror;
        int w, h;
        Pixels expected;
    };
    auto L = label;
    const Case cases[] = {
        {-90, false, 2, 3, {L(2, 0), L(2, 1), L(1, 0), L(1, 1), L(0, 0), L(0, 1)}},
        {90, false, 2, 3, {L(0, 1), L(0, 0), L(1, 1), L(1, 0), L(2, 1), L(2, 0)}},
        {135, false, 2, 3, {L(0, 1), L(0, 0), L(1, 1), L(1, 0), L(2, 1), L(2, 0)}},
        {180, false, 3, 2, {L(2, 1), L(1, 1), L(0, 1), L(2, 0), L(1, 0), L(0, 0)}},
        {180, true, 3, 2, {L(0, 1), L(1, 1), L(2, 1), L(0, 0), L(1, 0), L(2, 0)}},
        {0, true, 3, 2, {L(2, 0), L(1, 0), L(0, 0), L(2, 1), L(1, 1), L(0, 1)}},
        {90, true, 2, 3, {L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1)}},
        {270, true, 2, 3, {L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1)}},
        {-45, false, 3, 2, labelled(3, 2)},
    };
    for (const Case& c : cases) {
        bPixmap inPlace, src, out;
        setPixels(inPlace, 3, 2, labelled(3, 2));
        setPixels(src, 3, 2, labelled(3, 2));
        ASSERT_TRUE(inPlace.rotate(c.angle, c.mirror, nullptr)) << c.angle;
        ASSERT_TRUE(out.rotate(c.angle, c.mirror, &src)) << c.angle;
        for (bPixmap* p : {&inPlace, &out}) {
            EXPECT_EQ(p->width(), c.w) << c.angle << " " << c.mirror;
            EXPECT_EQ(p->height(), c.h);
            EXPECT_EQ(pixelsOf(*p), c.expected) << c.angle << " " << c.mirror;
        }
    }
    bPixmap empty, out;
    EXPECT_FALSE(out.rotate(90, false, &empty));
    EXPECT_FALSE(empty.rotate(90, false, nullptr));
    EXPECT_TRUE(empty.rotate(0, false, nullptr));
}

TEST(EffectsTest, RotateAnyAngleSamplesAndStretches)
{
    bPixmap src;
    setPixels(src, 4, 4, labelled(4, 4));
    bPixmap out;
    ASSERT_TRUE(out.rotate(4, 4, 0.0f, src, nullptr));
    EXPECT_EQ(pixelsOf(out), labelled(4, 4));
    // Anticlockwise: just right of the centre shows what was just below it.
    ASSERT_TRUE(out.rotate(4, 4, 90.0f, src, nullptr));
    EXPECT_EQ(out.getPixel(3, 2), label(2, 3));
    EXPECT_EQ(out.getPixel(1, 2), label(2, 1));
    // The whole source frame is stretched onto the output frame.
    ASSERT_TRUE(out.rotate(8, 8, 0.0f, src, nullptr));
    EXPECT_EQ(out.width(), 8);
    EXPECT_EQ(out.getPixel(5, 3), label(2, 1));
    EXPECT_EQ(out.getPixel(7, 7), label(3, 3));
    // At 45 degrees: (0, 0) samples row -0.83, which truncates to row 0;
    // (3, 0) samples column 4.12, outside.
    ASSERT_TRUE(out.rotate(4, 4, 45.0f, src, nullptr));
    EXPECT_EQ(out.getPixel(0, 0), label(2, 0));
    EXPECT_EQ(out.getPixel(3, 0), 0u);
    bPixmap empty;
    EXPECT_FALSE(out.rotate(4, 4, 0.0f, empty, nullptr));
}

TEST(EffectsTest, RotateUnderOverlay)
{
    bPixmap src, overlay, out;
    setPixels(src, 2, 2, Pixels(4, 0xFF0000FF));
    // The overlay decides the output size; its opaque pixels cover, transparent show through.
    setPixels(overlay, 2, 1, {0xFFFF0000, 0x00000000});
    ASSERT_TRUE(out.rotate(9, 9, 0.0f, src, &overlay));
    EXPECT_EQ(out.width(), 2);
    EXPECT_EQ(out.height(), 1);
    EXPECT_EQ(pixelsOf(out), (Pixels{0xFFFF0000, 0xFF0000FF}));
    // Half-transparent overlay over the source.
    setPixels(overlay, 1, 1, {0x80FF0000});
    setPixels(src, 1, 1, {0xFF0000FF});
    ASSERT_TRUE(out.rotate(1, 1, 0.0f, src, &overlay));
    EXPECT_EQ(out.getPixel(0, 0), 0xFF7F007Eu);
}

TEST(EffectsTest, Rotate2LayersSecondSourceAboveFirst)
{
    bPixmap s1, s2, out;
    setPixels(s1, 2, 2, Pixels(4, 0xFF0000FF));
    setPixels(s2, 2, 2, {0xFF00FF00, 0, 0, 0});
    ASSERT_TRUE(out.rotate2(2, 2, 0.0f, s1, 0.0f, s2, nullptr));
    EXPECT_EQ(pixelsOf(out), (Pixels{0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
    // Turning only the second layer by 180: output x samples 3 - x on a 3 x 3.
    setPixels(s1, 3, 3, Pixels(9, 0xFF0000FF));
    Pixels green(9, 0);
    green[8] = 0xFF00FF00;
    setPixels(s2, 3, 3, green);
    ASSERT_TRUE(out.rotate2(3, 3, 0.0f, s1, 180.0f, s2, nullptr));
    EXPECT_EQ(out.getPixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(out.getPixel(2, 2), 0xFF0000FFu);
    setPixels(s1, 2, 2, Pixels(4, 0xFF0000FF));
    // An empty second layer is left out.
    bPixmap empty;
    ASSERT_TRUE(out.rotate2(2, 2, 0.0f, s1, 0.0f, empty, nullptr));
    EXPECT_EQ(pixelsOf(out), Pixels(4, 0xFF0000FF));
}

TEST(EffectsTest, Rotate2SecondSourceOfAnotherSizeStaysInItsBuffer)
{
    // Addressed with the first source's row length: a 2 x 2 second layer under
    // a 4 x 4 first covers exactly its four words, the first row of the output.
    bPixmap s1, s2, out;
    setPixels(s1, 4, 4, Pixels(16, 0xFF0000FF));
    setPixels(s2, 2, 2, Pixels(4, 0xFF00FF00));
    ASSERT_TRUE(out.rotate2(4, 4, 0.0f, s1, 0.0f, s2, nullptr));
    Pixels expected(16, 0xFF0000FF);
    std::fill(expected.begin(), expected.begin() + 4, 0xFF00FF00);
    EXPECT_EQ(pixelsOf(out), expected);
}

TEST(EffectsTest, ScaleNearest)
{
    bPixmap src, out;
    setPixels(src, 4, 4, labelled(4, 4));
    ASSERT_TRUE(out.scale(0.5f, &src, 0));
    EXPECT_EQ(pixelsOf(out), (Pixels{label(0, 0), label(2, 0), label(0, 2), label(2, 2)}));
    setPixels(src, 2, 1, labelled(2, 1));
    ASSERT_TRUE(out.scale(2.0f, &src, 49));
    EXPECT_EQ(pixelsOf(out), (Pixels{label(0, 0), label(0, 0), label(1, 0), label(1, 0), label(0, 0), label(0, 0),
                                     label(1, 0), label(1, 0)}));
    // A factor of exactly 1 returns true without resampling; a non-positive one fails.
    setPixels(out, 1, 1, {7});
    EXPECT_TRUE(out.scale(1.0f, nullptr, 0));
    EXPECT_EQ(pixelsOf(out), Pixels{7});
    EXPECT_FALSE(out.scale(0.0f, nullptr, 0));
    EXPECT_FALSE(out.scale(-1.0f, &src, 0));
}

TEST(EffectsTest, ScaleSmooth)
{
    bPixmap src, out;
    // Enlarging: at the right edge the walk is pulled back to the last pair.
    setPixels(src, 2, 2, {0xFF000000, 0xFF0000FF, 0xFF000000, 0xFF0000FF});
    ASSERT_TRUE(out.scale(2.0f, &src, 50));
    ASSERT_EQ(out.width(), 4);
    const Pixels row{0xFF000000, 0xFF00007F, 0xFF000000, 0xFF00007F};
    Pixels expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(pixelsOf(out), expected);
    // Shrinking averages each 2 x 2 block with weights of 64.
    Pixels px(16, 0xFF000000);
    px[0] = 0xFF000000, px[1] = 0xFF000040, px[4] = 0xFF000080, px[5] = 0xFF0000C0;
    setPixels(src, 4, 4, px);
    ASSERT_TRUE(out.scale(0.5f, &src, 100));
    EXPECT_EQ(out.getPixel(0, 0), 0xFF000060u);  // (0 + 0x40 + 0x80 + 0xC0) / 4
}

TEST(EffectsTest, ScaleSmoothOfOnePixelWideOrHighSource)
{
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1, 1}, Case{1, 3}, Case{3, 1}}) {
        bPixmap src, out;
        setPixels(src, c.w, c.h, Pixels(static_cast<size_t>(c.w * c.h), 0xFF204060));
        ASSERT_TRUE(out.scale(3.0f, &src, 100)) << c.w << "x" << c.h;
        EXPECT_EQ(out.width(), 3 * c.w);
        EXPECT_EQ(out.getPixel(0, 0), 0xFF204060u);
    }
}

TEST(EffectsTest, ScaleUpPartZoomsAndClampsThePart)
{
    bPixmap src, out;
    setPixels(src, 16, 16, labelled(16, 16));
    ASSERT_TRUE(out.scaleUpPart(-3, 0, 8, 8, &src));
    ASSERT_EQ(out.width(), 16);
    for (int y : {0, 5, 15})
        for (int x : {0, 7, 15}) EXPECT_EQ(out.getPixel(x, y), label(x / 2, y / 2)) << x << "," << y;
    ASSERT_TRUE(out.scaleUpPart(12, 20, 8, 8, &src));  // pushed back to (8, 8)
    EXPECT_EQ(out.getPixel(0, 0), label(8, 8));
    EXPECT_EQ(out.getPixel(15, 15), label(15, 15));
    // In place, and an empty part refused.
    ASSERT_TRUE(src.scaleUpPart(0, 0, 4, 4, nullptr));
    EXPECT_EQ(src.getPixel(15, 15), label(3, 3));
    EXPECT_FALSE(src.scaleUpPart(0, 0, 0, 4, nullptr));
    EXPECT_FALSE(src.scaleUpPart(0, 0, 4, -1, nullptr));
}

TEST(EffectsTest, EffectsOnEmptyPixmapsDoNothing)
{
    bPixmap empty, out;
    EXPECT_FALSE(empty.mask(0, 10));
    empty.setAlpha(0.5f);
    empty.changeOpacity(0.5f);
    out.gray(empty);
    out.glow(3.0f, 1.0f, 0xFF0000FF, empty);
    EXPECT_EQ(out.width(), 0);
    EXPECT_EQ(out.bufSize(), 0);
    EXPECT_FALSE(out.rotate(4, 4, 10.0f, empty, nullptr));
    EXPECT_FALSE(out.scale(2.0f, &empty, 100));
}

}  // namespace
