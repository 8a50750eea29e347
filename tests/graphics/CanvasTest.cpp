// Exact pixels of the compositing operations on off-screen canvases.

#include <gtest/gtest.h>

#include <pixman.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "platform/device/FrameBuffer.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PixelKernels.h"
#include "platform/graphics/PixelMath.h"
#include "platform/graphics/internal/FontImpl.h"
#include "tests/graphics/CanvasInk.h"
#include "tests/support/CiSkipGuard.h"

using namespace Osp::Graphics;
using Osp::Base::E_SUCCESS;
using Osp::Base::String;
using zimtest::inkBounds;
using zimtest::pixelAt;

namespace {

// Hands out an off-screen canvas whose pixels all equal bg, given as straight ARGB. The colour has
// to be set before Clear, which paints with it. A failed Construct is reported with EXPECT,
// because gtest's ASSERT macros only work in functions that return void; the test is then marked
// failed and carries on.
std::unique_ptr<Canvas> canvas(int w, int h, uint32_t bg)
{
    auto c = std::make_unique<Canvas>();
    EXPECT_EQ(c->Construct(Rectangle(0, 0, w, h)), E_SUCCESS);
    c->SetBackgroundColor(Color(bg));
    c->Clear();
    return c;
}

// argb is straight, not premultiplied, and fills the w * h pixels that Construct insists on.
std::unique_ptr<Bitmap> solidBitmap(int w, int h, uint32_t argb)
{
    auto b = std::make_unique<Bitmap>();
    EXPECT_EQ(b->Construct(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb)), E_SUCCESS);
    return b;
}

// dst is the canvas background and src the colour laid over it, all three in straight ARGB. Half
// red over opaque blue gives red 255 * 128 / 255 = 128 (0x80) and blue 255 * 127 / 255 = 127
// (0x7F). On the transparent canvas 0x40FF4000 is held premultiplied, with green 64 * 64 / 255 =
// 16; reading it gives 16 * 255 / 64 = 63.75, so the way back must round to reach 0x40 again.
struct BlendCase {
    uint32_t dst, src, expected;
};

// Colour OVER colour, on an opaque and on a transparent canvas, by fill and by bitmap.
const BlendCase BLENDS[] = {
    {0xFFFFFFFFu, 0x80FF0000u, 0xFFFF7F7Fu}, {0xFF0000FFu, 0x80FF0000u, 0xFF80007Fu},
    {0xFF0000FFu, 0xFF123456u, 0xFF123456u}, {0xFF0000FFu, 0x00FFFFFFu, 0xFF0000FFu},
    {0x00000000u, 0x80FF0000u, 0x80FF0000u},  // read back straight
    {0x00000000u, 0x40FF4000u, 0x40FF4000u},
};

TEST(CanvasBlend, FillRectangleIsOver)
{
    for (const BlendCase& b : BLENDS) {
        SCOPED_TRACE(testing::Message() << std::hex << b.dst << " " << b.src);
        auto c = canvas(8, 8, b.dst);
        EXPECT_EQ(c->FillRectangle(Color(b.src), Rectangle(2, 2, 3, 3)), E_SUCCESS);
        EXPECT_EQ(pixelAt(*c, 3, 3), b.expected);
        // The rectangle covers columns 2 to 4, so column 5 is the first that must keep the
        // background.
        EXPECT_EQ(pixelAt(*c, 5, 3), b.dst);
    }
}

TEST(CanvasBlend, DrawBitmapIsOver)
{
    for (const BlendCase& b : BLENDS) {
        SCOPED_TRACE(testing::Message() << std::hex << b.dst << " " << b.src);
        auto c = canvas(8, 8, b.dst);
        auto bmp = solidBitmap(3, 3, b.src);
        EXPECT_EQ(c->DrawBitmap(Point(2, 2), *bmp), E_SUCCESS);
        EXPECT_EQ(pixelAt(*c, 4, 4), b.expected);
        EXPECT_EQ(pixelAt(*c, 5, 5), b.dst);
        // The part form and a scaled part land the same colour.
        auto d = canvas(8, 8, b.dst);
        // Two by two source pixels are stretched to six by six, covering 0 to 5 both ways: (5, 5)
        // is the last pixel inside and (6, 6) the first outside.
        d->DrawBitmap(Rectangle(0, 0, 6, 6), *bmp, Rectangle(1, 1, 2, 2));
        EXPECT_EQ(pixelAt(*d, 5, 5), b.expected);
        EXPECT_EQ(pixelAt(*d, 6, 6), b.dst);
    }
}

TEST(CanvasBlend, PartsOutsideTheBitmapAreIgnored)
{
    auto c = canvas(20, 20, 0xFF000000u);
    auto bmp = solidBitmap(4, 4, 0xFFFFFFFFu);
    // Source and target have the same size, so nothing is scaled. Of source columns -2 to 7 only 0
    // to 3 exist, landing at 7 to 10; of rows 2 to 11 only 2 and 3 exist, landing at 5 and 6. The
    // rest draws nothing instead of repeating edge pixels.
    c->DrawBitmap(Rectangle(5, 5, 10, 10), *bmp, Rectangle(-2, 2, 10, 10));
    EXPECT_EQ(inkBounds(*c, 0xFF000000u), Rectangle(7, 5, 4, 2));
}

TEST(CanvasClip, EveryOperationStaysInside)
{
    // The switch is global but matters only while a font is constructed: f keeps its box glyphs
    // after it is turned off, and fonts made later are real ones again.
    Font::UseTestMetrics(true);
    Font f;
    f.Construct(FONT_STYLE_PLAIN, 20);
    Font::UseTestMetrics(false);
    auto bmp = solidBitmap(30, 30, 0xFFFFFFFFu);

    using Op = void (*)(Canvas&, const Bitmap&);
    // Each operation is aimed at an area reaching past the clip, so the ink box has to equal the
    // clip exactly: a larger box means a leak, a smaller one that too much was cut. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    const Op ops[] = {
        [](Canvas& c, const Bitmap&) { c.FillRectangle(Color(0xFFFFFFFFu), Rectangle(0, 0, 40, 40)); },
        [](Canvas& c, const Bitmap&) { c.FillRectangle(Color(0x80FFFFFFu), Rectangle(0, 0, 40, 40)); },
        [](Canvas& c, const Bitmap&) { c.FillEllipse(Color(0xFFFFFFFFu), Rectangle(0, 0, 40, 40)); },
        [](Canvas& c, const Bitmap& b) { c.DrawBitmap(Point(0, 0), b); },
        [](Canvas& c, const Bitmap& b) { c.DrawBitmap(Point(15, 15), b, Point(15, 15), 30); },
        [](Canvas& c, const Bitmap&) { c.DrawText(Point(0, 2), String(u"wwww")); },
    };
    for (size_t i = 0; i < std::size(ops); ++i) {
        SCOPED_TRACE(i);
        auto c = canvas(40, 40, 0xFF000000u);
        c->SetFont(f);
        c->SetForegroundColor(Color(0xFFFFFFFFu));
        c->SetClipBounds(Rectangle(10, 12, 8, 9));
        ops[i](*c, *bmp);
        // The clip is opened again before measuring, so that it can have no influence on what is
        // read back.
        c->SetClipBounds(Rectangle(0, 0, 40, 40));
        EXPECT_EQ(inkBounds(*c, 0xFF000000u), Rectangle(10, 12, 8, 9));
    }
}

TEST(CanvasClip, ClipIsCutToTheBounds)
{
    auto c = canvas(40, 30, 0);
    EXPECT_EQ(c->GetClipBounds(), Rectangle(0, 0, 40, 30));
    // Columns -5 to 94 are cut to 0 to 39 and rows 20 to 119 to 20 to 29, which leaves 40 x 10
    // pixels.
    c->SetClipBounds(Rectangle(-5, 20, 100, 100));
    EXPECT_EQ(c->GetClipBounds(), Rectangle(0, 20, 40, 10));
}

// The ink box must equal the rectangle, so the shape touches all four sides while the corner
// pixels stay background. The closing loop compares each pixel with the one opposite through the
// centre, (5, 5) with (34, 24), flipping both axes at once.
TEST(CanvasShapes, EllipseIsInscribed)
{
    auto c = canvas(40, 30, 0xFF000000u);
    c->FillEllipse(Color(0xFFFFFFFFu), Rectangle(5, 5, 30, 20));
    EXPECT_EQ(inkBounds(*c, 0xFF000000u), Rectangle(5, 5, 30, 20));
    EXPECT_EQ(pixelAt(*c, 20, 15), 0xFFFFFFFFu);
    for (auto [x, y] : {std::pair{5, 5}, {34, 5}, {5, 24}, {34, 24}}) EXPECT_EQ(pixelAt(*c, x, y), 0xFF000000u);
    // Mirror symmetric both ways.
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 35; ++x) ASSERT_EQ(pixelAt(*c, x, y), pixelAt(*c, 39 - x, 29 - y)) << x << "," << y;
}

// At size 20 a test glyph is a box 9 columns wide and 20 rows high with an advance of 10. Drawn
// from x 10, "a" fills columns 10 to 18, the space takes 20 to 29 and "b" fills 30 to 38, which
// makes the ink 29 wide.
TEST(CanvasText, TestFontBoxesInTheForegroundColour)
{
    Font::UseTestMetrics(true);
    Font f;
    ASSERT_EQ(f.Construct(FONT_STYLE_PLAIN, 20), E_SUCCESS);
    Font::UseTestMetrics(false);
    auto c = canvas(100, 40, 0xFF000000u);
    EXPECT_NE(c->DrawText(Point(0, 0), String(u"a")), E_SUCCESS) << "no font selected yet";
    c->SetFont(f);
    c->SetForegroundColor(Color(0x80FFFFFFu));
    c->DrawText(Point(10, 5), String(u"a b"));
    // Half-transparent white over black: 255 * 128 / 255 = 128, or 0x80 in each colour channel.
    EXPECT_EQ(pixelAt(*c, 10, 5), 0xFF808080u);
    EXPECT_EQ(pixelAt(*c, 19, 5), 0xFF000000u) << "one column between glyph boxes";
    EXPECT_EQ(pixelAt(*c, 25, 10), 0xFF000000u) << "a space draws nothing";
    EXPECT_EQ(inkBounds(*c, 0xFF000000u), Rectangle(10, 5, 29, 20));
    c->Clear();
    // The last argument limits the text to its first character, so only the box of "a" remains.
    c->DrawText(Point(10, 5), String(u"a b"), 1);
    EXPECT_EQ(inkBounds(*c, 0xFF000000u), Rectangle(10, 5, 9, 20));
}

TEST(CanvasText, FreeTypeGlyphsStayInTheirLine)
{
    Font f;
    ASSERT_EQ(f.Construct(FONT_STYLE_PLAIN, 24), E_SUCCESS);
    Dimension d;
    ASSERT_EQ(f.GetTextExtent(String(u"Hgjy"), 4, d), E_SUCCESS);
    auto c = canvas(200, 60, 0xFF000000u);
    c->SetFont(f);
    c->SetForegroundColor(Color(0xFFFFFFFFu));
    ASSERT_EQ(c->DrawText(Point(20, 10), String(u"Hgjy")), E_SUCCESS);
    const Rectangle ink = inkBounds(*c, 0xFF000000u);
    // An empty ink box would pass the upper limits below without proving anything, so the test
    // stops here.
    ASSERT_GT(ink.width, 0);
    // One column of slack on the left, and one on the right below, leaves room for antialiased
    // edges; the top and bottom of the line get none.
    EXPECT_GE(ink.x, 19);
    EXPECT_GE(ink.y, 10);
    EXPECT_LE(ink.x + ink.width, 20 + d.width + 1);
    EXPECT_LE(ink.y + ink.height, 10 + d.height);
    // Stems are fully covered somewhere: the text colour itself, not only antialiasing.
    const std::vector<uint32_t> first = zimtest::canvasPixels(*c);
    EXPECT_NE(std::find(first.begin(), first.end(), 0xFFFFFFFFu), first.end());
    // Drawing again from the glyph cache gives the same pixels.
    c->Clear();
    c->DrawText(Point(20, 10), String(u"Hgjy"));
    EXPECT_EQ(zimtest::canvasPixels(*c), first);
}

// Text and same-size bitmaps are blended by our own loops; they must give the compositor's own pixels.
// Text:
// the same glyphs composed by pixman over the same noisy, partly transparent
// background, for opaque and translucent colours, clipped and overlapping.
// Once per variant of the pixel kernels that this processor runs.
class CanvasKernels : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // The support check comes before anything is remembered or switched. gtest still calls
        // TearDown after a skip, and the empty m_before then tells it that there is nothing to
        // restore.
        if (!pixelkernels::supported(GetParam()))
            GTEST_SKIP() << zimtest::NOT_APPLICABLE << GetParam() << " does not run on this processor";
        m_before = pixelkernels::active().name;
        ASSERT_TRUE(pixelkernels::use(GetParam()));
    }
    void TearDown() override
    {
        // The active variant is state of the whole process, so the earlier one must come back or
        // later tests would run with this parameter's kernels.
        if (!m_before.empty()) pixelkernels::use(m_before);
    }

private:
    std::string m_before;
};

// The variant name becomes part of the test name as it is, so it has to be unique and made of
// letters, digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Kernels, CanvasKernels, ::testing::ValuesIn(pixelkernels::variants()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A canvas of noisy premultiplied pixels, clipped, beside a pixman image over
// a copy of the same pixels with the same clip: draw on both, then compare.
struct NoisyPair {
    Canvas canvas;
    // The memory that reference draws into: pixman keeps the pointer and makes no copy, so this
    // vector must not be resized while the image lives.
    std::vector<uint32_t> expected;
    pixman_image_t* reference = nullptr;
    pixman_region32_t region;
    int w, h;

    // The noise comes from the caller's generator, so successive pairs differ while a fixed seed
    // keeps the whole run repeatable.
    NoisyPair(int width, int height, const Rectangle& clip, std::mt19937& rng) : w(width), h(height)
    {
        EXPECT_EQ(canvas.Construct(Rectangle(0, 0, w, h)), E_SUCCESS);
        BufferInfo info;
        EXPECT_EQ(canvas.Lock(info), E_SUCCESS);
        auto* px = static_cast<uint32_t*>(info.pPixels);
        // A random word may have a channel larger than its alpha, which no premultiplied pixel
        // has, hence the conversion. The loop takes the buffer as w * h pixels in one run, so it
        // relies on rows without padding.
        for (int i = 0; i < w * h; ++i) px[i] = premultiply(rng());
        expected.assign(px, px + w * h);
        canvas.Unlock();
        canvas.SetClipBounds(clip);
        reference = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, expected.data(), w * 4);
        pixman_region32_init_rect(&region, clip.x, clip.y, clip.width, clip.height);
        // pixman copies the region into the image, so region remains ours and is released
        // separately in the destructor.
        pixman_image_set_clip_region32(reference, &region);
    }
    ~NoisyPair()
    {
        pixman_region32_fini(&region);
        pixman_image_unref(reference);
    }
    // Compares the stored premultiplied words, not colours read back, over the whole canvas, so a
    // pixel changed outside the clip counts too. A failed lock gives -1, which fails a comparison
    // with 0 as well.
    int differing()
    {
        BufferInfo info;
        if (canvas.Lock(info) != E_SUCCESS) return -1;
        const auto* got = static_cast<const uint32_t*>(info.pPixels);
        int n = 0;
        for (int i = 0; i < w * h; ++i) n += got[i] != expected[static_cast<size_t>(i)];
        canvas.Unlock();
        return n;
    }
};

TEST_P(CanvasKernels, GlyphsBlendExactlyAsTheCompositorDoes)
{
    // A line whose glyphs never share a pixel (blended as one merged line),
    // and slanted ones that do (blended glyph by glyph).
    struct Case {
        int style;
        const char16_t* text;
        bool merged;
    };
    for (const Case& k : {Case{FONT_STYLE_PLAIN, u"Wavy glyphs, \u00e9t\u00e9 & 0123", true},
                          Case{FONT_STYLE_BOLD | FONT_STYLE_ITALIC, u"ffff////", false}}) {
        Font f;
        ASSERT_EQ(f.Construct(k.style, 21), E_SUCCESS);
        FontFace* face = f.GetImpl() ? f.GetImpl()->face : nullptr;
        if (!face) GTEST_SKIP() << "no FreeType face on this machine";
        const int w = 160, h = 50;
        const String text(k.text);
        // Makes sure that each case really takes the path it is meant for: a merged line exists
        // only for the text whose glyphs share no pixel.
        EXPECT_EQ(face->lineCoverage(text.GetPointer(), text.GetLength()) != nullptr, k.merged);
        std::mt19937 rng(7);
        for (uint32_t colour : {0xFFFFFFFFu, 0xFF2050C0u, 0x80FF8000u, 0x10FFFFFFu}) {
            for (const Rectangle clip : {Rectangle(0, 0, w, h), Rectangle(13, 9, 70, 21)}) {
                NoisyPair pair(w, h, clip, rng);
                Canvas& c = pair.canvas;
                c.SetFont(f);
                c.SetForegroundColor(Color(colour));
                // Starting at x -3 lets the canvas edge cut the first glyph.
                ASSERT_EQ(c.DrawText(Point(-3, 4), text), E_SUCCESS);
                ASSERT_EQ(c.DrawText(Point(5, 12), text), E_SUCCESS);  // overlaps the first line

                const uint32_t p = premultiply(colour);
                // pixman wants premultiplied channels of 16 bits. Multiplying by 257 repeats the
                // byte, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
                pixman_color_t solidColour{
                    static_cast<uint16_t>(((p >> 16) & 0xFF) * 257), static_cast<uint16_t>(((p >> 8) & 0xFF) * 257),
                    static_cast<uint16_t>((p & 0xFF) * 257), static_cast<uint16_t>((p >> 24) * 257)};
                pixman_image_t* solid = pixman_image_create_solid_fill(&solidColour);
                for (const Point at : {Point(-3, 4), Point(5, 12)}) {
                    pixman_glyph_cache_t* cache = FontFace::glyphCache();
                    // While frozen, the cache evicts nothing, so the glyph pointers gathered in
                    // run stay valid until the composite call has used them.
                    pixman_glyph_cache_freeze(cache);
                    std::vector<pixman_glyph_t> run;
                    int pen = at.x;
                    // The loop has no step of its own; nextCodePoint moves i past the one or two
                    // UTF-16 units it reads.
                    for (int i = 0; i < text.GetLength();) {
                        const FontFace::Glyph g = face->glyph(nextCodePoint(text.GetPointer(), text.GetLength(), i));
                        // A glyph without a cached image is left out of the run, but the pen still
                        // moves on by its advance.
                        if (const void* pg = face->cachedGlyph(g))
                            run.push_back(pixman_glyph_t{pen, at.y + face->ascent(), pg});
                        pen += g.advance;
                    }
                    // Without a mask each glyph is blended on its own, so a pixel shared by two
                    // glyphs is blended twice. DrawText has to give the same result, which is why
                    // overlapping glyphs cannot go through a merged line.
                    pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, solid, pair.reference, 0, 0, 0, 0, cache,
                                                    static_cast<int>(run.size()), run.data());
                    pixman_glyph_cache_thaw(cache);
                }
                pixman_image_unref(solid);
                EXPECT_EQ(pair.differing(), 0)
                    << std::hex << "colour " << colour << std::dec << " clip " << clip.x << "," << clip.y;
            }
        }
    }
}

// Bitmaps with every kind of alpha (runs of opaque and clear pixels among
// translucent ones), and an opaque one, over a noisy background, clipped.
TEST_P(CanvasKernels, BitmapsBlendExactlyAsTheCompositorDoes)
{
    const int w = 70, h = 40, bw = 37, bh = 23;
    std::mt19937 rng(11);
    std::vector<uint32_t> mixed(static_cast<size_t>(bw) * bh), opaque(mixed.size());
    for (size_t i = 0; i < mixed.size(); ++i) {
        // Runs of nine pixels: opaque, fully clear, colour with alpha 0, then random alpha. The
        // pattern repeats after 36 pixels and a row has 37, so each row starts one pixel further
        // into it and the runs meet different alignments.
        const uint32_t kind = (i / 9) % 4;  // runs, so that whole vectors of each kind occur
        const uint32_t c = rng();
        mixed[i] = kind == 0 ? (c | 0xFF000000u) : kind == 1 ? 0u : kind == 2 ? (c & 0x00FFFFFFu) : c;
        opaque[i] = c | 0xFF000000u;
    }
    for (const std::vector<uint32_t>* pixels : {&mixed, &opaque}) {
        for (const Rectangle clip : {Rectangle(0, 0, w, h), Rectangle(9, 5, 41, 27)}) {
            Bitmap b;
            ASSERT_EQ(b.Construct(bw, bh, std::vector<uint32_t>(*pixels)), E_SUCCESS);
            NoisyPair pair(w, h, clip, rng);
            // The first position is cut by the top left of the canvas, the second fits whole, the
            // third is cut at the bottom right. Neighbours overlap, so the reference has to be
            // composed in the same order.
            const Point at[] = {Point(-5, -3), Point(20, 12), Point(50, 30)};
            for (const Point p : at) ASSERT_EQ(pair.canvas.DrawBitmap(p, b), E_SUCCESS);
            // Both sides start from the bitmap's own premultiplied image, so only the blending is
            // compared, not the conversion.
            auto* img = static_cast<pixman_image_t*>(b.CompositorImage());
            for (const Point p : at)
                pixman_image_composite32(PIXMAN_OP_OVER, img, nullptr, pair.reference, 0, 0, 0, 0, p.x, p.y, bw, bh);
            EXPECT_EQ(pair.differing(), 0)
                << (pixels == &opaque ? "opaque" : "mixed") << " clip " << clip.x << "," << clip.y;
        }
    }
}

TEST(CanvasFonts, SetFontKeepsACopy)
{
    auto c = canvas(10, 10, 0);
    EXPECT_EQ(c->GetFontN(), nullptr);
    auto f = std::make_unique<Font>();
    f->Construct(FONT_STYLE_BOLD, 17);
    c->SetFont(*f);
    // The original goes away before the canvas is asked, so the answer can only come from the
    // canvas's own copy. Each GetFontN call makes a new font that the caller must delete.
    f.reset();
    std::unique_ptr<Font> a(c->GetFontN()), b(c->GetFontN());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->GetSize(), 17);
    EXPECT_EQ(a->GetStyle(), FONT_STYLE_BOLD);
}

TEST(CanvasRgb565, LocksAs16BitsAndReadsBackOpaque)
{
    Canvas c;
    ASSERT_EQ(c.Construct(Rectangle(0, 0, 6, 4), PIXEL_FORMAT_RGB565), E_SUCCESS);
    c.SetBackgroundColor(Color(0xFFFFFFFFu));
    c.Clear();
    c.FillRectangle(Color(0xFFFF0000u), Rectangle(0, 0, 1, 1));
    c.FillRectangle(Color(0x80000000u), Rectangle(1, 0, 1, 1));
    BufferInfo info;
    ASSERT_EQ(c.Lock(info), E_SUCCESS);
    EXPECT_EQ(info.bitsPerPixel, 16);
    EXPECT_EQ(info.pixelFormat, PIXEL_FORMAT_RGB565);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.pitch, 12);
    const auto* px = static_cast<const uint16_t*>(info.pPixels);
    // Full red is 31 << 11 = 0xF800, and the untouched white pixel has all 16 bits set.
    EXPECT_EQ(px[0], 0xF800);
    EXPECT_EQ(px[2], 0xFFFF);
    c.Unlock();
    EXPECT_EQ(pixelAt(c, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(c, 2, 0), 0xFFFFFFFFu);
    // The exact grey left by half black over white depends on rounding to 5 and 6 bits, so only
    // the alpha is checked.
    EXPECT_EQ(pixelAt(c, 1, 0) >> 24, 0xFFu);
}

TEST(CanvasRead, RegionOutsideReadsTransparent)
{
    auto c = canvas(4, 4, 0xFF112233u);
    std::vector<uint32_t> px;
    // Columns 2 and 3 exist; columns 4 and 5 lie outside and come back as 0. The result still has
    // the full size asked for, while a region of zero width is an error.
    ASSERT_EQ(c->ReadPixels(Rectangle(2, 2, 4, 1), px), E_SUCCESS);
    EXPECT_EQ(px, (std::vector<uint32_t>{0xFF112233u, 0xFF112233u, 0, 0}));
    EXPECT_NE(c->ReadPixels(Rectangle(0, 0, 0, 3), px), E_SUCCESS);
}

TEST(CanvasScreen, DrawsIntoTheFrameBuffer)
{
    Osp::Device::FrameBuffer& fb = Osp::Device::screenBuffer();
    Canvas c;
    ASSERT_EQ(c.Construct(), E_SUCCESS);
    EXPECT_EQ(c.GetBounds(), Rectangle(0, 0, fb.width, fb.height));
    c.FillRectangle(Color(0xFF00FF00u), Rectangle(1, 2, 1, 1));
    // No further step is needed after the fill: a canvas constructed without arguments draws
    // straight into the shared screen buffer.
    EXPECT_EQ(fb.pixels[static_cast<size_t>(2) * fb.width + 1], 0xFF00FF00u);
}

TEST(CanvasConstruct, RefusesBadSizes)
{
    for (Rectangle r : {Rectangle(0, 0, 0, 10), Rectangle(0, 0, 10, -1), Rectangle(0, 0, 100000, 10)}) {
        Canvas c;
        EXPECT_NE(c.Construct(r), E_SUCCESS);
        // A canvas whose Construct failed must refuse to draw with an error, as it has no pixels
        // to write to.
        EXPECT_NE(c.FillRectangle(Color(0xFFFFFFFFu), Rectangle(0, 0, 1, 1)), E_SUCCESS);
    }
}

}  // namespace
