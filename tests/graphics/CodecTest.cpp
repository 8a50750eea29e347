/*
 * Checks the image codec in both directions. Bitmaps built in memory are encoded to files, decoded
 * again from the path or from bytes, and compared as straight ARGB pixels: exactly for PNG, BMP
 * and GIFs of few colours, within a tolerance for JPEG and for GIFs with too many. Further tests
 * decode the seed images of the fuzz targets, headers that declare huge sizes, and files that were
 * cut or altered. Decoding reports failure with a null bitmap, and the reason is read from
 * GetLastResult straight after the call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/base/ByteBuffer.h"
#include "platform/media/Image.h"
#include "platform/media/internal/PngFile.h"
#include "tests/graphics/ImageBytes.h"
#include "tests/graphics/PixmapFixture.h"

namespace {

using namespace Osp::Media;
using Osp::Base::ByteBuffer;
using Osp::Base::IsFailed;
using Osp::Base::String;
using namespace imagebytes;
using pixmaptest::Pixels;
using pixmaptest::readBytes;
using pixmaptest::writeBytes;

// Gives each test a freshly constructed codec and wraps its owning raw pointers in unique_ptr, so
// that a test only has to check for null.
class CodecTest : public pixmaptest::PixmapTest {
protected:
    void SetUp() override
    {
        // gtest calls only the most derived SetUp, so the base fixture has to be set up by hand.
        PixmapTest::SetUp();
        // A fatal failure here keeps gtest from running the test body, so no test works with an
        // unconstructed codec.
        ASSERT_FALSE(IsFailed(codec.Construct()));
    }
    // Takes no format: the codec has to work it out from the file itself.
    std::unique_ptr<Osp::Graphics::Bitmap> decodeFile(const std::string& p)
    {
        return std::unique_ptr<Osp::Graphics::Bitmap>(codec.DecodeN(String(p.c_str()), BITMAP_PIXEL_FORMAT_ARGB8888));
    }
    // Here the caller names the format. An empty vector is a valid argument and must end in a null
    // bitmap, as the cut to 0 bytes expects.
    std::unique_ptr<Osp::Graphics::Bitmap> decodeBytes(const std::vector<uint8_t>& b, ImageFormat f)
    {
        ByteBuffer buf;
        buf.Construct(b.data(), static_cast<int>(b.size()));
        return std::unique_ptr<Osp::Graphics::Bitmap>(codec.DecodeN(buf, f, BITMAP_PIXEL_FORMAT_ARGB8888));
    }
    static Pixels pixels(const Osp::Graphics::Bitmap& b)
    {
        // Copies the pixels row by row without gaps, so that they compare directly with the vector
        // a bitmap was made from.
        return Pixels(b.Pixels(), b.Pixels() + static_cast<size_t>(b.GetWidth()) * b.GetHeight());
    }
    Image codec;
};

// A smooth gradient (JPEG keeps it close), with varied alpha when asked.
Pixels sample(int w, int h, bool withAlpha)
{
    Pixels px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha wraps around at 256: for x 6, y 1 it is 240 + 3 + 15 = 258, which leaves 2.
            // Colours under so small an alpha would be lost if a codec stored them premultiplied,
            // so an exact round trip shows that they stay straight.
            const uint32_t a = withAlpha ? static_cast<uint32_t>((x * 40 + y * 3 + 15) & 0xFF) : 0xFF;
            const uint32_t r = static_cast<uint32_t>(x * 6) & 0xFF, g = static_cast<uint32_t>(y * 5) & 0xFF;
            px.push_back(a << 24 | r << 16 | g << 8 | 0x40);
        }
    return px;
}

// Takes px by value and moves it into the bitmap; px must hold exactly w * h pixels, or Construct
// refuses it.
std::unique_ptr<Osp::Graphics::Bitmap> makeBitmap(int w, int h, Pixels px)
{
    auto b = std::make_unique<Osp::Graphics::Bitmap>();
    EXPECT_FALSE(IsFailed(b->Construct(w, h, std::move(px))));
    return b;
}

TEST_F(CodecTest, LosslessRoundTrips)
{
    struct Case {
        ImageFormat format;
        const char* name;
    };
    const Pixels px = sample(7, 5, true);
    auto bitmap = makeBitmap(7, 5, px);
    for (const Case c : {Case{IMG_FORMAT_PNG, "r.png"}, Case{IMG_FORMAT_BMP, "r.bmp"}}) {
        const std::string p = path(c.name);
        // The same call, with overwriting off, succeeds here because the file does not exist yet
        // and must be refused further down.
        ASSERT_FALSE(IsFailed(codec.EncodeToFile(*bitmap, c.format, String(p.c_str()), false))) << c.name;
        auto fromFile = decodeFile(p);
        ASSERT_TRUE(fromFile) << c.name;
        EXPECT_EQ(fromFile->GetWidth(), 7);
        EXPECT_EQ(pixels(*fromFile), px) << c.name;
        auto fromBytes = decodeBytes(readBytes(p), c.format);
        ASSERT_TRUE(fromBytes);
        EXPECT_EQ(pixels(*fromBytes), px);
        // Existing files are kept unless overwriting is asked for.
        EXPECT_EQ(codec.EncodeToFile(*bitmap, c.format, String(p.c_str()), false), Osp::Base::E_FILE_ALREADY_EXIST);
        EXPECT_FALSE(IsFailed(codec.EncodeToFile(*bitmap, c.format, String(p.c_str()), true)));
    }
}

TEST_F(CodecTest, GifKeepsPaletteColoursAndTransparency)
{
    // 35 pixels cannot have more than 35 colours, so the palette holds them all and the picture
    // comes back exactly.
    Pixels px = sample(7, 5, false);
    px[3] = 0x00000000;
    px[4] = 0x10FFFFFF;  // alpha below half is transparent too
    auto bitmap = makeBitmap(7, 5, px);
    ASSERT_FALSE(IsFailed(codec.EncodeToFile(*bitmap, IMG_FORMAT_GIF, String(path("g.gif").c_str()), true)));
    auto back = decodeFile(path("g.gif"));
    ASSERT_TRUE(back);
    // Transparency in a GIF is all or nothing, so the faint white pixel is expected back as 0, its
    // colour gone.
    px[4] = 0;
    EXPECT_EQ(pixels(*back), px);

    // Beyond 255 colours a fixed cube is used: close, not exact.
    Pixels many;
    // The factor gives 1024 different colours. For i 1023 the product, 16788453, reaches bit 24,
    // where the opaque alpha is set already and hides it.
    for (int i = 0; i < 32 * 32; ++i) many.push_back(0xFF000000u | static_cast<uint32_t>(i * 16411));
    auto big = makeBitmap(32, 32, many);
    ASSERT_FALSE(IsFailed(codec.EncodeToFile(*big, IMG_FORMAT_GIF, String(path("m.gif").c_str()), true)));
    auto approx = decodeFile(path("m.gif"));
    ASSERT_TRUE(approx);
    // Every 97th pixel is enough of a sample: eleven of the 1024, each channel allowed to be off
    // by up to 43.
    for (size_t i = 0; i < many.size(); i += 97)
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((approx->Pixels()[i] >> shift) & 0xFF), int((many[i] >> shift) & 0xFF), 43);
}

TEST_F(CodecTest, JpegRoundTripIsClose)
{
    // The source is opaque because JPEG has no alpha channel; the decoder must fill in 255.
    const Pixels px = sample(16, 8, false);
    auto bitmap = makeBitmap(16, 8, px);
    ASSERT_FALSE(IsFailed(codec.EncodeToFile(*bitmap, IMG_FORMAT_JPG, String(path("j.jpg").c_str()), true)));
    auto back = decodeFile(path("j.jpg"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetWidth(), 16);
    for (size_t i = 0; i < px.size(); ++i) {
        EXPECT_EQ(back->Pixels()[i] >> 24, 0xFFu);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((back->Pixels()[i] >> shift) & 0xFF), int((px[i] >> shift) & 0xFF), 12) << i;
    }
}

// The seed images of the BMP fuzz target (written by fuzz/make-seeds.py): one
// 7 x 5 file per common variant, each with a pattern known from its row r in
// file order and its column x.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // The colour channels are cut to their low 8 bits. Alpha is not masked, as the shift itself
    // drops whatever lies above 8 bits.
    return a << 24 | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}
// The formulas here and in the two palettes below have to match the seed files. For x 2 in file
// row 1: red 72, green 50, blue 60.
uint32_t seedRgb(int x, int r, uint32_t a = 255) { return argb(a, x * 36, r * 50, (x + r) * 20); }
uint32_t seedPal16(int i) { return argb(255, i * 7, 255 - i * 16, i * 16); }
uint32_t seedPal256(int i) { return argb(255, i / 2, 255 - i, i); }
// A 5- or 6-bit channel widened to 8 bits by repeating its top bits.
uint32_t expand(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

TEST_F(CodecTest, EveryCommonBmpVariantDecodes)
{
    struct Variant {
        const char* file;
        // Whether the first row in the file is the top of the picture; BMP rows normally run from
        // the bottom up.
        bool topDown;
        std::function<uint32_t(int x, int r)> pixel;  // 0: not looked at
        // A 5-bit 31 is 255 when its top bits are repeated but 248 when only shifted, a difference
        // of 7; for 6 bits it is at most 3.
        int tolerance = 0;                            // per channel: widening 5 or 6 bits may shift or repeat
    };
    // In the two run-length files 0 marks the pixels that the file skips. The rle4 runs alternate
    // two palette entries, so row 1 reads 1, 3, 1, 3 and so on.
    const Variant variants[] = {
        {"rgb24.bmp", false, [](int x, int r) { return seedRgb(x, r); }},
        {"rgb24_topdown.bmp", true, [](int x, int r) { return seedRgb(x, r); }},
        {"core12_24.bmp", false, [](int x, int r) { return seedRgb(x, r); }},
        {"rgb32.bmp", false, [](int x, int r) { return seedRgb(x, r, x * 30); }},
        {"argb32_v4.bmp", false, [](int x, int r) { return seedRgb(x, r, x * 30); }},
        {"rgb565.bmp", false, [](int x, int r) { return argb(255, expand(x, 5), expand(r, 6), expand(x, 5)); }, 7},
        {"rgb555.bmp", false, [](int x, int r) { return argb(255, expand(x, 5), expand(r, 5), expand(x, 5)); }, 7},
        {"pal1.bmp", false, [](int x, int r) { return seedPal16((x + r) & 1); }},
        {"pal4.bmp", false, [](int x, int r) { return seedPal16((x + r) % 16); }},
        {"pal8.bmp", false, [](int x, int r) { return seedPal256((x * 20 + r) & 255); }},
        // Runs on rows 0 to 2, then three literal pixels; the rest is skipped.
        {"rle8.bmp", false,
         [](int x, int r) { return r < 3             ? seedPal256(r * 9)
                                   : r == 3 && x < 3 ? seedPal256(x + 1)
                                                     : 0u; }},
        {"rle4.bmp", false,
         [](int x, int r) { return r < 4   ? seedPal16(x % 2 ? 2 + r : 1)
                                   : x < 3 ? seedPal16(x + 1)
                                           : 0u; }},
    };
    for (const Variant& v : variants) {
        auto b = decodeFile(std::string(ZIM_SOURCE_DIR "/fuzz/corpus/bmp/") + v.file);
        ASSERT_TRUE(b) << v.file;
        ASSERT_EQ(b->GetWidth(), 7) << v.file;
        ASSERT_EQ(b->GetHeight(), 5) << v.file;
        for (int r = 0; r < 5; ++r)
            for (int x = 0; x < 7; ++x) {
                // A wanted value of 0 turns the comparison off, which also passes over the pixel
                // at x 0, row 0 of the two 32-bit files, where the formula itself gives 0.
                const uint32_t want = v.pixel(x, r);
                // The pattern counts rows in file order, so file row 0 of a bottom-up picture is
                // bitmap row 4.
                const int y = v.topDown ? r : 4 - r;
                const uint32_t got = b->Pixels()[y * 7 + x];
                for (int shift = 0; want && shift < 32; shift += 8)
                    EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), v.tolerance)
                        << v.file << " x " << x << " row " << r;
            }
    }
    // A compression no loader takes is a result of its own.
    std::vector<uint8_t> jpegInBmp = readBytes(ZIM_SOURCE_DIR "/fuzz/corpus/bmp/rgb24.bmp");
    // Byte 30 is the low byte of the compression field, after the 14-byte file header and 16 bytes
    // of the info header; 4 stands for embedded JPEG data.
    jpegInBmp[30] = 4;
    EXPECT_FALSE(decodeBytes(jpegInBmp, IMG_FORMAT_BMP));
    EXPECT_EQ(Osp::Base::GetLastResult(), Osp::Base::E_UNSUPPORTED_FORMAT);
}

// The other seed images: every PNG colour type and depth, interlacing and
// metadata chunks; plain, interlaced, transparent and two-frame GIFs; baseline,
// progressive, grey, arithmetic-coded and restart-marker JPEGs.
TEST_F(CodecTest, EverySeedImageDecodes)
{
    for (const char* folder : {"png", "gif", "jpeg"}) {
        const std::filesystem::path dir = std::filesystem::path(ZIM_SOURCE_DIR "/fuzz/corpus") / folder;
        int seen = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // found_*: inputs a fuzzer found, kept for it to replay, not images.
            if (entry.path().filename().string().rfind("found_", 0) == 0) continue;
            auto b = decodeFile(entry.path().string());
            ASSERT_TRUE(b) << entry.path();
            // folder is a plain C string, so one side is made a std::string to compare the text
            // and not the pointers.
            EXPECT_EQ(b->GetWidth(), folder == std::string("jpeg") ? 21 : 7) << entry.path();
            ++seen;
        }
        // Without a minimum count, a folder holding no images would pass without a single decode.
        EXPECT_GE(seen, 4) << folder;
    }
}

TEST_F(CodecTest, AbsurdDeclaredSizesAreRefusedBeforeDecoding)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ImageFormat format;
    };
    // Both limits are met, on the side and on the area. A negative BMP height means top-down rows,
    // so -16385 counts as 16385; 8192 x 8193 is one row more than 8192 x 8192 = 67108864 pixels,
    // though neither side is too long by itself.
    const Case cases[] = {
        {"png wide", pngHeader(20000, 1), IMG_FORMAT_PNG},
        {"png 100 megapixels", pngHeader(10000, 10000), IMG_FORMAT_PNG},
        {"bmp tall", bmpHeader(1, -16385), IMG_FORMAT_BMP},
        {"bmp 64 megapixels and one row", bmpHeader(8192, 8193), IMG_FORMAT_BMP},
        {"gif screen", gifHeader(20000, 20000), IMG_FORMAT_GIF},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decodeBytes(c.bytes, c.format)) << c.what;
        EXPECT_EQ(Osp::Base::GetLastResult(), Osp::Base::E_IMAGE_TOO_LARGE) << c.what;
        // The neutral name is shared by all three formats, so the size has to be found from the
        // content here.
        const std::string p = path("big.img");
        writeBytes(p, c.bytes);
        EXPECT_FALSE(decodeFile(p)) << c.what;
        EXPECT_EQ(Osp::Base::GetLastResult(), Osp::Base::E_IMAGE_TOO_LARGE) << c.what;
    }
}

TEST_F(CodecTest, TruncatedAndCorruptFilesFail)
{
    auto bitmap = makeBitmap(40, 30, sample(40, 30, true));
    struct Case {
        ImageFormat format;
        const char* name;
    };
    for (const Case c : {Case{IMG_FORMAT_PNG, "t.png"}, Case{IMG_FORMAT_BMP, "t.bmp"}, Case{IMG_FORMAT_GIF, "t.gif"},
                         Case{IMG_FORMAT_JPG, "t.jpg"}}) {
        ASSERT_FALSE(IsFailed(codec.EncodeToFile(*bitmap, c.format, String(path(c.name).c_str()), true)));
        const std::vector<uint8_t> whole = readBytes(path(c.name));
        // The cuts leave nothing, part of a signature, part of the headers, half the data, and all
        // but the last three bytes.
        for (size_t keep : {size_t(0), size_t(5), size_t(30), whole.size() / 2, whole.size() - 3}) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
            auto b = decodeBytes(cut, c.format);
            // libjpeg fills a cut-off scan with grey; the others must fail.
            if (c.format != IMG_FORMAT_JPG || keep < 100) {
                // JPEG is held to this only below 100 bytes; for its longer cuts it is enough that
                // decoding returns.
                EXPECT_FALSE(b) << c.name << " cut to " << keep;
            }
        }
        std::vector<uint8_t> garbled = whole;
        // The first 20 bytes stay whole, so the signature still matches and the damage reaches the
        // loader behind it.
        for (size_t i = 20; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
        decodeBytes(garbled, c.format);  // any result, but no crash
    }
    // The name claims PNG but the content is no image at all, so the extension alone must not be
    // enough.
    writeBytes(path("text.png"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(decodeFile(path("text.png")));
    EXPECT_FALSE(decodeFile(path("absent.png")));
    EXPECT_EQ(Osp::Base::GetLastResult(), Osp::Base::E_FILE_NOT_FOUND);
}

TEST_F(CodecTest, WritePngFileRefusesBadArguments)
{
    const Pixels px(4, 0xFF000000);
    // In turn: no pixels, zero width, a stride shorter than the row, and a folder that does not
    // exist.
    EXPECT_FALSE(writePngFile(path("x.png"), nullptr, 2, 2, 2));
    EXPECT_FALSE(writePngFile(path("x.png"), px.data(), 0, 2, 2));
    EXPECT_FALSE(writePngFile(path("x.png"), px.data(), 2, 2, 1));
    EXPECT_FALSE(writePngFile(path("no/such/dir/x.png"), px.data(), 2, 2, 2));
    // A stride longer than the width skips the row tails.
    const Pixels wide = {1u << 24, 2u << 24, 0, 3u << 24, 4u << 24, 0};
    // With stride 3 and width 2 the third entry of each row is left out, so alphas 1, 2 and 3, 4
    // are written and the two zeros are not.
    ASSERT_TRUE(writePngFile(path("s.png"), wide.data(), 2, 2, 3));
    auto back = decodeFile(path("s.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(pixels(*back), (Pixels{1u << 24, 2u << 24, 3u << 24, 4u << 24}));
}

}  // namespace
