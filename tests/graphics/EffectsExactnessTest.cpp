// The fast effect loops against plain per-pixel references written straight
// from the formulas: random images of awkward sizes, several parameters,
// every pixel compared. A reference here is slow on purpose. Every test runs
// once per built-in variant of the pixel kernels (plain, AVX2, ...).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/bPixmap.h"
#include "platform/graphics/PixelKernels.h"
#include "tests/graphics/PixmapFixture.h"
#include "tests/support/CiSkipGuard.h"

namespace {

using pixmaptest::Pixels;
using pixmaptest::pixelsOf;
using pixmaptest::setPixels;

// Pixels lie row after row with no padding, each word holding alpha in its top byte, then red,
// green and blue. The at() accessor does no bounds check, so callers clamp or test coordinates
// first.
struct Image {
    int w = 0, h = 0;
    Pixels px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Sizes that hit single rows and columns, odd widths and vector tails.
const std::vector<std::pair<int, int>> SIZES = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {3, 5}, {17, 13}, {40, 31}};

// Random words, with runs, opaque and transparent pixels and extreme channels mixed in.
Image randomImage(int w, int h, uint32_t seed)
{
    // The image depends on the seed and size alone, so a failing case can be produced again from
    // the seed its test used.
    std::mt19937 rng(seed);
    Image img{w, h, Pixels(static_cast<size_t>(w) * h)};
    uint32_t last = 0;
    for (uint32_t& p : img.px) {
        switch (rng() % 8) {
        // Repeating the previous word builds runs, and a run can grow because the repeat is itself
        // remembered in last. On the first pixel this gives the zero word.
        case 0: p = last; break;
        case 1: p = rng() | 0xFF000000u; break;
        case 2: p = rng() & 0x00FFFFFFu; break;
        // Random alpha over pure black or pure white, which pushes channel sums and differences to
        // their limits.
        case 3: p = (rng() & 0xFF000000u) | ((rng() & 1) ? 0x00FFFFFFu : 0u); break;
        default: p = rng(); break;
        }
        last = p;
    }
    return img;
}

void load(bPixmap& p, const Image& img) { setPixels(p, img.w, img.h, img.px); }

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Returned as int because the references subtract channels; an unsigned difference would wrap
// instead of going negative.
int chan(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The two blends as written; their own values are pinned in BlendTest, so the
// references below build on them rather than on a second copy of the formulas.
uint32_t refMerge(uint32_t bottom, uint32_t top) { return static_cast<uint32_t>(MergeColorOverColor_old(bottom, top)); }

// The colours go in as top-left, top-right, bottom-left, bottom-right. The cast drops the upper
// half of the result where unsigned long has 64 bits.
uint32_t refMix(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float fx, float fy)
{
    return static_cast<uint32_t>(colorMix(c1, c2, c3, c4, fx, fy));
}

// Works on a copy, and f sees just the pixel's value, so it suits effects where neither position
// nor neighbours matter.
template <typename F> Image mapPixels(const Image& in, F f)
{
    Image out = in;
    for (uint32_t& p : out.px) p = f(p);
    return out;
}

// Clears a pixel, alpha included, when its RGB distance to the key is below the tolerance. Squares
// are compared, so no root is needed. The test is strict: tolerance 0 clears nothing, not even an
// exact match, and tolerance 1 clears exact matches alone. The pixel's own alpha plays no part in
// the distance.
Image refMask(const Image& in, uint32_t key, float tolerance)
{
    const float t2 = tolerance * tolerance;
    return mapPixels(in, [&](uint32_t c) {
        int d = 0;
        for (int s : {16, 8, 0}) d += (chan(c, s) - chan(key, s)) * (chan(c, s) - chan(key, s));
        return static_cast<float>(d) < t2 ? 0u : c;
    });
}

Image refOpacity(const Image& in, float f)
{
    // The factor becomes a whole number of 256ths, cut downwards, with negatives taken as 0. For
    // 0.5, k is 128 and alpha 255 becomes 128 * 255 >> 8 = 127; for 1.0, k is 256 and alpha is
    // unchanged. For 0.0039 the product stays below 1, so k is 0.
    const double product = f * 256.0;
    const uint32_t k = product < 0 ? 0 : static_cast<uint32_t>(product);
    return mapPixels(in, [&](uint32_t c) {
        // A product up to 255 would leave alpha 0, and then the colour is wiped as well, giving a
        // zero word. The cap at 65535 holds the new alpha at 255 for factors above 1.
        const uint32_t m = k * (c >> 24);
        return m <= 255 ? 0u : (c & 0x00FFFFFF) | ((std::min<uint32_t>(m, 65535) >> 8) << 24);
    });
}

// Shifts brightness so that the picture's mean channel sum is moved towards a fixed level, keeping
// half of the red and blue offsets from green. The result is opaque whatever the source alpha was.
// The image must not be empty, since the mean divides by the pixel count.
Image refAutoCorrect(const Image& in, double bias)
{
    std::vector<long long> hist(768, 0);
    for (uint32_t c : in.px) ++hist[static_cast<size_t>(chan(c, 16) + chan(c, 8) + chan(c, 0))];
    long long sum = 0;
    for (int s = 0; s < 768; ++s) sum += s * hist[static_cast<size_t>(s)];
    const int mean = static_cast<int>(sum / static_cast<long long>(in.px.size()));
    // The channel sum lies in 0..765, and the target is held to 24..743. A bias of 3.0 or -3.0
    // moves it by 768, so those test values reach the two limits for any image.
    const int m = std::clamp(mean + static_cast<int>(bias * 256.0), 24, 743);
    return mapPixels(in, [&](uint32_t c) {
        const int r = chan(c, 16), g = chan(c, 8), b = chan(c, 0);
        // With r 200, g 100, b 60 and m 400, l is 360 + 150 - 400 = 110; red becomes 110 + 50 =
        // 160 and blue 110 - 20 = 90. The halving below truncates towards zero, so a difference of
        // -3 gives -1, where an arithmetic shift would give -2.
        const int l = clamp255(r + g + b + 150 - m);
        return 0xFF000000u | uint32_t(clamp255(l + (r - g) / 2)) << 16 | uint32_t(l) << 8 |
               uint32_t(clamp255(l + (b - g) / 2));
    });
}

// Applies one 256-entry curve to red, green and blue inside a region and keeps alpha. The region's
// y counts upwards from the last row, and a negative or overlong size means up to the edge.
Image refCorrect(const Image& in, double gamma, double brightness, double contrast, int x, int y, int w, int h)
{
    if (h < 0 || y + h > in.h) h = in.h - y;
    if (w < 0 || x + w > in.w) w = in.w - x;
    int table[256];
    for (int i = 0; i < 256; ++i) {
        // Gamma bends the curve first, contrast then scales it, and brightness adds an offset that
        // is 0 at 1.0. Clamping comes before the cut to int, so each entry is a valid channel
        // value.
        double v = std::pow(i / 255.0, 1.0 / gamma) * 255.0 * contrast + (brightness - 1.0) * 255.0;
        if (v > 255.0) v = 255.0;
        else if (v < 0) v = 0;
        table[i] = static_cast<int>(v);
    }
    // Starting from a copy leaves the pixels outside the region as they were, so a write past the
    // region shows up as a difference.
    Image out = in;
    // In an image 13 rows high, y 0 and h 1 select row 12 alone.
    for (int row = in.h - y - h; row <= in.h - 1 - y; ++row)
        for (int col = x; col < x + w; ++col) {
            uint32_t& c = out.px[static_cast<size_t>(row) * in.w + col];
            c = (c & 0xFF000000u) | uint32_t(table[chan(c, 16)]) << 16 | uint32_t(table[chan(c, 8)]) << 8 |
                uint32_t(table[chan(c, 0)]);
        }
    return out;
}

// Averages the alpha around each pixel with a disc of weights, uses that as the alpha of the glow
// colour, and puts the source pixel on top. The alpha given in colour itself is ignored.
Image refGlow(const Image& in, float radius, float strength, uint32_t colour)
{
    // A negative radius gives R 0, a window of one cell whose weight is then 0, so the image comes
    // out unchanged.
    const int R = std::max(0, static_cast<int>(std::ceil(static_cast<double>(radius))));
    const int n = 2 * R + 1;
    std::vector<int> K(static_cast<size_t>(n) * n);
    for (int ky = 0; ky < n; ++ky)
        for (int kx = 0; kx < n; ++kx) {
            const double d = std::sqrt(double(kx - R) * (kx - R) + double(ky - R) * (ky - R));
            // Weight is full up to radius - 1 and falls to 0 at radius. With radius 2.5 and
            // strength 1, a cell at distance 1 weighs 256, at distance 2 it weighs 128, and at
            // distance 3 nothing.
            const float t = std::clamp(static_cast<float>(radius - d), 0.0f, 1.0f);
            K[static_cast<size_t>(ky) * n + kx] = static_cast<int>(t * (strength * 256.0f));
        }
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            // 64 bits are needed: at strength 5000 a single opaque cell already adds 1280000 *
            // 255, and a window holds many of them.
            long long acc = 0, cnt = 0;
            // Only cells over the image count; the loops skip the others outright.
            for (int ky = std::max(0, R - y); ky < n && y + ky - R < in.h; ++ky)
                for (int kx = std::max(0, R - x); kx < n && x + kx - R < in.w; ++kx) {
                    const int sx = x + kx - R, sy = y + ky - R;
                    acc += static_cast<long long>(K[static_cast<size_t>(ky) * n + kx]) * (in.at(sx, sy) >> 24);
                    // Cells over the image count in full even where their weight is 0. With radius
                    // 1 and strength 1 on an opaque image, an inner pixel gets 65280 / (9 * 256) =
                    // 28, while a corner pixel has just 4 cells and gets 63.
                    cnt += 256;
                }
            if (cnt) acc /= cnt;
            // Negative strengths end at 0 here, which makes the merge return the source pixel, and
            // large strengths end at 255.
            const long long ga = std::clamp<long long>(acc, 0, 255);
            out.px[static_cast<size_t>(y) * in.w + x] =
                refMerge((colour & 0x00FFFFFF) | (static_cast<uint32_t>(ga) << 24), in.at(x, y));
        }
    return out;
}

// Borrows the image, which must outlive the layer; the angle is in degrees.
struct Layer {
    const Image* img;
    float angle;
};

// Layers bottom first; all sampled with the first layer's size.
Image refTurn(int w, int h, const std::vector<Layer>& layers, const Image* overlay)
{
    const Image& first = *layers[0].img;
    // An overlay's size replaces the requested one, which is why the tests can pass 1 x 1 along
    // with an overlay.
    if (overlay) w = overlay->w, h = overlay->h;
    const int sw = first.w, sh = first.h;
    const float kx = static_cast<float>(sw) / w, ky = static_cast<float>(sh) / h;
    const float hsw = sw * 0.5f, hsh = sh * 0.5f, how = w * 0.5f, hoh = h * 0.5f;
    Image out{w, h, Pixels(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = overlay ? overlay->at(x, y) : 0u;
            // Offsets are taken from the output's centre with no half-pixel shift, so angle 0 at
            // equal size maps each pixel onto itself.
            const float fx = x - how, fy = y - hoh;
            // Walks from the top layer down: p holds what is already on top, starting with the
            // overlay, and each further layer is merged beneath it. Reversing the order would
            // change the result wherever pixels are translucent.
            for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
                const double rad = -it->angle * 3.141592653589793 / 180.0;
                const float sinA = static_cast<float>(std::sin(rad)), cosA = static_cast<float>(std::cos(rad));
                const float uf = (cosA * fx + sinA * fy) * kx + hsw;
                // The cast to int truncates towards zero, so positions between -1 and 0 read
                // column 0. Testing against 0 instead would lose that extra strip at the edge. The
                // row test below works the same way.
                if (!(uf > -1.0f && uf < sw)) continue;
                const float vf = (-sinA * fx + cosA * fy) * ky + hsh;
                if (!(vf > -1.0f && vf < sh)) continue;
                p = refMerge(it->img->at(static_cast<int>(uf), static_cast<int>(vf)), p);
            }
            out.px[static_cast<size_t>(y) * w + x] = p;
        }
    return out;
}

Image refSmoothScale(const Image& in, float factor)
{
    // Output sizes are cut down, not rounded: 17 * 0.7 gives 11 columns. Factors that leave a side
    // of 0 are skipped by the test.
    const int nw = static_cast<int>(in.w * factor), nh = static_cast<int>(in.h * factor);
    const float step = 1.0f / factor, k2 = 2.0f / factor;
    Image out{nw, nh, Pixels(static_cast<size_t>(nw) * nh)};
    // A one-pixel-wide or -high source has no second column or row: the edge repeats.
    auto src = [&](int x, int y) { return in.at(std::clamp(x, 0, in.w - 1), std::clamp(y, 0, in.h - 1)); };
    float fy = 0;
    for (int y = 0; y < nh; ++y) {
        int sy = static_cast<int>(fy);
        // At the last row the position itself moves back, not just the index, and later steps
        // continue from there. With 3 rows at factor 2 the positions are 0, 0.5, 1, 1.5, then 2 is
        // put back to 1, then 1.5. For a single row sy becomes -1, and src clamps both reads to
        // row 0.
        if (sy + 1 >= in.h) sy = in.h - 2, fy = static_cast<float>(sy);
        float fx = 0;
        for (int x = 0; x < nw; ++x) {
            int sx = static_cast<int>(fx);
            if (sx + 1 >= in.w) sx = in.w - 2, fx = static_cast<float>(sx);
            // Shrinking averages four neighbours equally. Enlarging scales the fraction by 2 /
            // factor: at factor 4 a fraction of 0.25 gives weight 0.125, while at 1.3 a fraction
            // of 0.7 gives about 1.08, which colorMix limits to 1.
            const float wy = factor < 1 ? 0.5f : (fy - sy) * k2, wx = factor < 1 ? 0.5f : (fx - sx) * k2;
            out.px[static_cast<size_t>(y) * nw + x] =
                refMix(src(sx, sy), src(sx + 1, sy), src(sx, sy + 1), src(sx + 1, sy + 1), wx, wy);
            fx += step;
        }
        fy += step;
    }
    return out;
}

// Output (ox, oy) of a quarter turn takes source (x, y) by the table of mappings.
Image refQuarter(const Image& in, int q, bool mirror)
{
    // For 90 and 270 degrees the output swaps width and height.
    const bool sideways = q == 90 || q == 270;
    const int ow = sideways ? in.h : in.w, oh = sideways ? in.w : in.h;
    Image out{ow, oh, Pixels(static_cast<size_t>(ow) * oh)};
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox) {
            int x = ox, y = oy;
            // Angle 0 stands for the plain left-right mirror, whatever the flag says; the test
            // skips the unmirrored case.
            if (q == 0) x = in.w - 1 - ox;
            // For a source 3 wide and 2 high, output (0, 0) takes source (0, 1), the start of the
            // last row. Mirrored, the turn becomes a plain swap of x and y.
            if (q == 90) x = oy, y = mirror ? ox : in.h - 1 - ox;
            if (q == 180) x = mirror ? ox : in.w - 1 - ox, y = in.h - 1 - oy;
            if (q == 270) x = mirror ? oy : in.w - 1 - oy, y = ox;
            out.px[static_cast<size_t>(oy) * ow + ox] = in.at(x, y);
        }
    return out;
}

// Nearest sampling with accumulated single-precision steps from (x0, y0).
Image refNearest(const Image& in, int nw, int nh, float x0, float y0, float stepX, float stepY)
{
    Image out{nw, nh, Pixels(static_cast<size_t>(nw) * nh)};
    // Positions are summed step by step, since x * stepX would round differently and could pick
    // another source pixel. The min calls below keep a sum that has drifted up to the edge inside
    // the image.
    float fy = y0;
    for (int y = 0; y < nh; ++y) {
        float fx = x0;
        for (int x = 0; x < nw; ++x) {
            out.px[static_cast<size_t>(y) * nw + x] =
                in.at(std::min(static_cast<int>(fx), in.w - 1), std::min(static_cast<int>(fy), in.h - 1));
            fx += stepX;
        }
        fy += stepY;
    }
    return out;
}

// Runs op on a pixmap holding img and compares every pixel with the reference.
template <typename Op> void expectSame(const Image& img, const Image& expected, Op op, const std::string& what)
{
    bPixmap p;
    load(p, img);
    op(p);
    // Sizes are checked before pixels, because the loop below indexes the expected image by the
    // result's length. A failed ASSERT leaves just this helper, so the calling test goes on with
    // its next case.
    ASSERT_EQ(p.width(), expected.w) << what;
    ASSERT_EQ(p.height(), expected.h) << what;
    const Pixels got = pixelsOf(p);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected.px[i]) << what << " pixel " << i % expected.w << "," << i / expected.w;
}

std::string sizeName(const Image& img) { return std::to_string(img.w) + "x" + std::to_string(img.h); }

// Runs each test with one variant of the pixel kernels forced; variants this
// processor cannot run are skipped, and the automatic choice is restored after.
class EffectsExactnessTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!pixelkernels::supported(GetParam()))
            GTEST_SKIP() << zimtest::NOT_APPLICABLE << GetParam() << " does not run on this processor";
        // Remembered before the switch, as TearDown restores from it. After a skip it stays empty,
        // and TearDown then changes nothing.
        m_before = pixelkernels::active().name;
        ASSERT_TRUE(pixelkernels::use(GetParam()));
        ASSERT_EQ(GetParam(), pixelkernels::active().name);
    }
    void TearDown() override
    {
        if (!m_before.empty()) pixelkernels::use(m_before);
    }

private:
    std::string m_before;
};

// The variant's name becomes part of the test name, so it must be unique and consist of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Kernels, EffectsExactnessTest, ::testing::ValuesIn(pixelkernels::variants()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(EffectsExactnessTest, PerPixelEffectsMatchTheFormulas)
{
    uint32_t seed = 1;
    for (auto [w, h] : SIZES) {
        const Image img = randomImage(w, h, seed++);
        const std::string at = " on " + sizeName(img);
        // The ends are deliberate extremes: 0 clears nothing, and 1e6 exceeds any possible
        // distance, so everything is cleared.
        for (float tol : {0.0f, 1.0f, 10.0f, 40.0f, 99.5f, 300.0f, 1e6f}) {
            // The flipped bits move red by 1 or 3, green by 2 and blue by 1, so the first pixel's
            // squared distance is 6 or 14: kept at tolerance 1, cleared at 10.
            const uint32_t key = img.px[0] ^ 0x00030201u;  // near some pixel, so both sides occur
            expectSame(
                img, refMask(img, key, tol), [&](bPixmap& p) { EXPECT_TRUE(p.mask(key, tol)); },
                "mask " + std::to_string(tol) + at);
        }
        for (float f : {-1.0f, 0.0f, 0.0039f, 0.33f, 0.5f, 1.0f, 1.7f, 255.9f, 300.0f})
            expectSame(
                img, refOpacity(img, f), [&](bPixmap& p) { p.changeOpacity(f); }, "opacity " + std::to_string(f) + at);
        for (float a : {-0.5f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f}) {
            // Replaces alpha outright, with the fraction cut: 0.5 gives 127. Unlike the opacity
            // change, alpha 0 keeps the colour bits.
            const uint32_t alpha = a < 0 ? 0 : (a > 1 ? 255 : static_cast<uint32_t>(a * 255.0f));
            expectSame(
                img, mapPixels(img, [&](uint32_t c) { return (c & 0x00FFFFFFu) | alpha << 24; }),
                [&](bPixmap& p) { p.setAlpha(a); }, "alpha " + std::to_string(a) + at);
        }
        const Image grey = mapPixels(img, [](uint32_t c) {
            // Green counts double; the largest sum, 1020, shifts down to 255, so no clamp is
            // needed.
            const uint32_t l = uint32_t(chan(c, 16) + 2 * chan(c, 8) + chan(c, 0)) >> 2;
            return (c & 0xFF000000u) | l << 16 | l << 8 | l;
        });
        // The pixmap is passed as its own source, so this covers the conversion in place.
        expectSame(
            img, grey, [](bPixmap& p) { p.gray(p); }, "gray" + at);
        for (double bias : {-3.0, -0.4, 0.0, 0.1, 0.6, 3.0})
            expectSame(
                img, refAutoCorrect(img, bias), [&](bPixmap& p) { EXPECT_TRUE(p.autoCorrect(bias)); },
                "autoCorrect " + std::to_string(bias) + at);
    }
}

TEST_P(EffectsExactnessTest, CorrectMatchesTheFormulaOverRegions)
{
    struct Params {
        double gamma, brightness, contrast;
    };
    // The last set has a negative contrast, so its curve falls as the input rises.
    const Params params[] = {{0.8, 1.1, 1.2}, {2.2, 1.0, 1.0}, {1.0, 0.6, 1.5}, {0.3, 1.4, 0.7}, {1.0, 1.9, -0.7}};
    struct Region {
        int x, y, w, h;
    };
    uint32_t seed = 100;
    // One image large enough for long vector runs.
    auto sizes = SIZES;
    sizes.emplace_back(300, 230);
    for (auto [w, h] : sizes) {
        const Image img = randomImage(w, h, seed++);
        // Whole image, a strip at the bottom, a middle block, and sizes running past the edges.
        const Region regions[] = {{0, 0, -1, -1},
                                  {0, 0, w, 1},
                                  {w / 3, h / 3, (w + 1) / 2, (h + 1) / 2},
                                  {w - 1, h - 1, 5, 5},
                                  {0, h / 2, -1, 100}};
        for (const Params& c : params)
            for (const Region& r : regions)
                expectSame(
                    img, refCorrect(img, c.gamma, c.brightness, c.contrast, r.x, r.y, r.w, r.h),
                    [&](bPixmap& p) { EXPECT_TRUE(p.correct(c.gamma, c.brightness, c.contrast, r.x, r.y, r.w, r.h)); },
                    "correct " + std::to_string(c.gamma) + " region " + std::to_string(r.x) + "," +
                        std::to_string(r.y) + " on " + sizeName(img));
    }
}

TEST_P(EffectsExactnessTest, GlowMatchesTheFullKernel)
{
    struct Params {
        float radius, strength;
    };
    // Whole and fractional radii, radii wider than small images, weak, strong and negative strengths.
    const Params params[] = {{5.0f, 1.0f}, {5.0f, 1.5f},  {2.5f, 3.0f},  {1.0f, 1.0f},  {0.4f, 2.0f},
                             {3.7f, 0.3f}, {12.0f, 8.0f}, {4.0f, -1.0f}, {-2.0f, 1.0f}, {6.0f, 5000.0f}};
    uint32_t seed = 200;
    for (auto [w, h] : SIZES) {
        const Image img = randomImage(w, h, seed++);
        for (const Params& c : params) {
            // The source is a separate pixmap, so the window reads alphas that the call has not
            // yet overwritten.
            bPixmap src;
            load(src, img);
            expectSame(
                img, refGlow(img, c.radius, c.strength, 0xFF20C040u),
                [&](bPixmap& p) { p.glow(c.radius, c.strength, 0xFF20C040u, src); },
                "glow r" + std::to_string(c.radius) + " s" + std::to_string(c.strength) + " on " + sizeName(img));
        }
    }
}

// Images whose rows are all opaque, all clear, random, or opaque but for a
// clear last column, in a pattern: full rows sum to exact multiples of the
// divisor, where a quotient rounded the wrong way shows, and a clear pixel
// beside opaque ones shows the glow of a full window.
Image patternedImage(int w, int h, const std::string& rows, uint32_t seed)
{
    Image img = randomImage(w, h, seed);
    for (int y = 0; y < h; ++y) {
        // The pattern repeats down the image, one letter per row; an r matches no branch below and
        // keeps its random pixels.
        const char kind = rows[static_cast<size_t>(y) % rows.size()];
        for (int x = 0; x < w; ++x) {
            uint32_t& p = img.px[static_cast<size_t>(y) * w + x];
            if (kind == 'o') p |= 0xFF000000u;
            else if (kind == 'c' || (kind == 'l' && x == w - 1)) p &= 0x00FFFFFFu;
            else if (kind == 'l') p |= 0xFF000000u;
        }
    }
    return img;
}

TEST_P(EffectsExactnessTest, GlowMatchesTheFullKernelAtTheEdgesOfItsPasses)
{
    // Widths around the kernels' column blocks (16, 32, 64) and their tails;
    // windows taller or wider than the image; runs of one cell and long runs;
    // weights shared by more cells than a 16-bit sum can hold; row patterns:
    // o opaque, c clear, r random, l opaque but for the last column.
    struct Case {
        int w, h;
        float radius, strength;
        const char* rows;
    };
    // 257 opaque alphas add up to exactly 65535, and the 4 x 300 case with radius 160 goes well
    // past that. Radius 0 gives no weight at all, and 6.0 with strength 5000 saturates.
    const Case cases[] = {
        {130, 9, 5.0f, 1.5f, "r"},   {64, 12, 5.0f, 1.5f, "orc"},   {97, 7, 3.0f, 2.0f, "ro"},
        {63, 11, 5.0f, 1.0f, "o"},   {65, 6, 1.0f, 1.0f, "rc"},     {48, 5, 0.0f, 1.0f, "r"},
        {33, 4, 0.7f, 3.0f, "or"},   {3, 2, 5.0f, 1.5f, "o"},       {1, 40, 7.0f, 2.0f, "rco"},
        {70, 1, 3.0f, 1.5f, "r"},    {50, 40, 12.0f, 1.0f, "l"},    {45, 30, 9.5f, 20.0f, "oc"},
        {4, 300, 160.0f, 1.0f, "l"}, {37, 23, 6.0f, 5000.0f, "ro"}, {66, 10, 4.0f, -1.0f, "r"},
    };
    uint32_t seed = 700;
    for (const Case& c : cases) {
        const Image img = patternedImage(c.w, c.h, c.rows, seed++);
        bPixmap src;
        load(src, img);
        expectSame(
            img, refGlow(img, c.radius, c.strength, 0xFF20C040u),
            [&](bPixmap& p) { p.glow(c.radius, c.strength, 0xFF20C040u, src); },
            "glow r" + std::to_string(c.radius) + " s" + std::to_string(c.strength) + " rows " + c.rows + " on " +
                sizeName(img));
    }
}

TEST_P(EffectsExactnessTest, AnyAngleRotationMatchesTheFormula)
{
    struct Out {
        int w, h;
    };
    uint32_t seed = 300;
    for (auto [w, h] : SIZES) {
        const Image img = randomImage(w, h, seed++);
        const Image second = randomImage(w, h, seed++);
        // The same size, a stretch, a shrink and single lines of output.
        for (const Out o : {Out{w, h}, Out{2 * w + 1, h + 3}, Out{(w + 1) / 2, (h + 2) / 3}, Out{1, 5}, Out{6, 1}}) {
            const Image over = randomImage(o.w, o.h, seed++);
            // Covers quarter turns, a negative angle and 1000 degrees, which is more than two full
            // turns.
            for (float angle : {0.0f, 30.0f, -45.0f, 90.0f, 137.5f, 180.0f, 271.0f, 1000.0f}) {
                const std::string what = "angle " + std::to_string(angle) + " from " + sizeName(img) + " to " +
                                         std::to_string(o.w) + "x" + std::to_string(o.h);
                bPixmap src, src2, overlay;
                load(src, img);
                load(src2, second);
                load(overlay, over);
                expectSame(
                    img, refTurn(o.w, o.h, {{&img, angle}}, nullptr),
                    [&](bPixmap& p) { EXPECT_TRUE(p.rotate(o.w, o.h, angle, src, nullptr)); }, what);
                expectSame(
                    img, refTurn(o.w, o.h, {{&img, angle}}, &over),
                    [&](bPixmap& p) { EXPECT_TRUE(p.rotate(1, 1, angle, src, &overlay)); }, what + " overlay");
                // The second image lies above the first and below the overlay, and its angle
                // differs from the first one's except at 10 degrees, so swapped layers or angles
                // would show.
                expectSame(
                    img, refTurn(o.w, o.h, {{&img, angle}, {&second, 20.0f - angle}}, &over),
                    [&](bPixmap& p) { EXPECT_TRUE(p.rotate2(1, 1, angle, src, 20.0f - angle, src2, &overlay)); },
                    what + " two layers");
            }
        }
    }
}

TEST_P(EffectsExactnessTest, QuarterTurnsAndNearestScalingMatchTheMappings)
{
    uint32_t seed = 500;
    // Sizes around the tile and vector widths as well as the small ones.
    auto sizes = SIZES;
    sizes.emplace_back(70, 45);
    sizes.emplace_back(8, 16);
    for (auto [w, h] : sizes) {
        const Image img = randomImage(w, h, seed++);
        for (int q : {0, 90, 180, 270})
            for (bool mirror : {false, true}) {
                if (q == 0 && !mirror) continue;
                bPixmap src;
                load(src, img);
                expectSame(
                    img, refQuarter(img, q, mirror), [&](bPixmap& p) { EXPECT_TRUE(p.rotate(q, mirror, &src)); },
                    "quarter " + std::to_string(q) + (mirror ? " mirrored" : "") + " of " + sizeName(img));
            }
        for (float factor : {0.25f, 0.5f, 0.7f, 1.3f, 2.0f, 3.0f, 4.7f}) {
            const int nw = static_cast<int>(w * factor), nh = static_cast<int>(h * factor);
            if (nw == 0 || nh == 0) continue;
            const float step = 1.0f / factor;
            expectSame(
                img, refNearest(img, nw, nh, 0.0f, 0.0f, step, step),
                [&](bPixmap& p) { EXPECT_TRUE(p.scale(factor, nullptr, 0)); },
                "nearest " + std::to_string(factor) + " of " + sizeName(img));
        }
        // Zooms of a part: the part's buffer size over the whole one per step.
        const int pw = std::max(1, w / 3), ph = std::max(1, h / 2), px = w / 4, py = h / 5;
        // The result keeps the whole image's size. For width 40 the part starts at column 10 and
        // is 13 wide, so each step is 0.325 and the last column reads 10 + 39 * 0.325, column 22.
        expectSame(
            img,
            refNearest(img, w, h, static_cast<float>(px), static_cast<float>(py),
                       static_cast<float>(pw) / static_cast<float>(w), static_cast<float>(ph) / static_cast<float>(h)),
            [&](bPixmap& p) { EXPECT_TRUE(p.scaleUpPart(px, py, pw, ph, nullptr)); },
            "zoom of a part of " + sizeName(img));
    }
}

TEST_P(EffectsExactnessTest, SmoothScaleMatchesTheFormula)
{
    uint32_t seed = 400;
    for (auto [w, h] : SIZES) {
        const Image img = randomImage(w, h, seed++);
        // 0.999 sits just below the switch to interpolated weights, so it must still use the equal
        // average.
        for (float factor : {0.25f, 0.5f, 0.7f, 0.999f, 1.3f, 2.0f, 2.5f, 3.0f, 4.7f}) {
            if (static_cast<int>(w * factor) == 0 || static_cast<int>(h * factor) == 0) continue;
            bPixmap src;
            load(src, img);
            const std::string what = "scale " + std::to_string(factor) + " of " + sizeName(img);
            expectSame(
                img, refSmoothScale(img, factor), [&](bPixmap& p) { EXPECT_TRUE(p.scale(factor, &src, 100)); }, what);
            // With no source given the pixmap scales its own pixels. Both 100 and 50 must give the
            // smooth result, while the nearest-sampling test passes 0.
            expectSame(
                img, refSmoothScale(img, factor), [&](bPixmap& p) { EXPECT_TRUE(p.scale(factor, nullptr, 50)); },
                what + " in place");
        }
    }
}

}  // namespace
