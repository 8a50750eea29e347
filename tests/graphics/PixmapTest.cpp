/*
 * Checks pixmaps by the pixels they give back after loading, masking, saving, copying, cropping,
 * pasting and grabbing the screen. Tests put known pixels in, run an operation and compare the
 * result with values worked out by hand; labelled images give every pixel a value of its own, so a
 * wrong source position shows up. File tests work in the fixture's scratch folder, and the
 * fixture's codecOwner brings up the shared codec before a test body runs. Loading can be put off
 * until first use, so the order of calls such as validRead and valid matters in those tests.
 */
#include <gtest/gtest.h>

#include "graphics/bPixmap.h"
#include "platform/base/ByteBuffer.h"
#include "platform/device/DeviceProfile.h"
#include "platform/graphics/Canvas.h"
#include "platform/media/internal/PngFile.h"
#include "tests/graphics/PixmapFixture.h"

namespace {

using Osp::Base::ByteBuffer;
using Osp::Base::IsFailed;
using Osp::Base::String;
using pixmaptest::label;
using pixmaptest::labelled;
using pixmaptest::Pixels;
using pixmaptest::pixelsOf;
using pixmaptest::readBytes;
using pixmaptest::setPixels;

class PixmapFileTest : public pixmaptest::PixmapTest {
protected:
    // Writes the file without going through bPixmap::save, so the load tests do not depend on it.
    // A failure is reported with EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value.
    std::string writePng(const std::string& name, int w, int h, const Pixels& px)
    {
        std::string p = path(name);
        EXPECT_TRUE(Osp::Media::writePngFile(p, px.data(), w, h, w));
        return p;
    }
};

TEST_F(PixmapFileTest, DeferredLoadOfMissingFileFailsAtFirstUse)
{
    bPixmap p;
    // A deferred load only notes the paths, so it succeeds even for a file that is not there.
    EXPECT_TRUE(p.load(String(path("missing.png").c_str()), String(), true));
    EXPECT_FALSE(p.validRead());
    // valid() tries the decode where validRead() only looks at what is already held, so this is
    // the call that meets the missing file.
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(p.ptr(), nullptr);
    EXPECT_EQ(p.width(), 0);
    // The failed attempt ends the pending state; the pixmap is then simply empty.
    EXPECT_FALSE(p.m_pending);
    // The same path without deferral reports the failure from load itself.
    EXPECT_FALSE(p.load(String(path("missing.png").c_str()), String(), false));
}

TEST_F(PixmapFileTest, DeferredLoadDecodesAtFirstUse)
{
    const std::string file = writePng("a.png", 3, 2, labelled(3, 2));
    bPixmap p;
    ASSERT_TRUE(p.load(String(file.c_str()), String(), true));
    EXPECT_TRUE(p.m_pending);
    // The conversion to a bitmap pointer counts as a use and has to decode before it can return
    // one.
    EXPECT_NE(static_cast<Osp::Graphics::Bitmap*>(p), nullptr);
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(pixelsOf(p), labelled(3, 2));
}

TEST_F(PixmapFileTest, MaskGreenBecomesAlpha)
{
    // Alpha 0x80 is neither of the mask extremes, so a pixel the mask left alone can be told from
    // one it made opaque or transparent.
    Pixels image(100 * 50, 0x80112233);
    Pixels mask(100 * 50, 0xFF000000);
    mask[4 * 100 + 3] = 0xFF00FF00;
    // Red and blue are full but green is 0, so the pixel turns transparent: the other channels
    // have no say.
    mask[6 * 100 + 5] = 0xFFFF00FF;
    // Green 0x3C is carried over as alpha 0x3C; the mask is not a threshold.
    mask[7 * 100 + 8] = 0xFF003C00;
    const std::string img = writePng("img.png", 100, 50, image);
    const std::string msk = writePng("mask.png", 100, 50, mask);
    bPixmap p;
    ASSERT_TRUE(p.load(String(img.c_str()), String(msk.c_str()), false));
    EXPECT_EQ(p.getPixel(3, 4), 0xFF112233u);
    EXPECT_EQ(p.getPixel(5, 6), 0x00112233u);
    EXPECT_EQ(p.getPixel(8, 7), 0x3C112233u);
    // The black rest of the mask has green 0, which clears the image's own 0x80.
    EXPECT_EQ(p.getPixel(0, 0), 0x00112233u);

    // A smaller mask changes only the overlapping rectangle.
    const std::string small = writePng("small.png", 10, 5, Pixels(50, 0xFF00FF00));
    // Loading again starts from the file's pixels, so alpha is back at 0x80 before the small mask
    // is applied.
    ASSERT_TRUE(p.load(String(img.c_str()), String(small.c_str()), false));
    EXPECT_EQ(p.getPixel(9, 4), 0xFF112233u);
    // (10, 4) and (9, 5) lie one step outside the 10 x 5 mask, to its right and below it.
    EXPECT_EQ(p.getPixel(10, 4), 0x80112233u);
    EXPECT_EQ(p.getPixel(9, 5), 0x80112233u);
    // A mask that cannot be decoded is skipped; the load still succeeds.
    ASSERT_TRUE(p.load(String(img.c_str()), String(path("none.png").c_str()), false));
    EXPECT_EQ(p.getPixel(3, 4), 0x80112233u);
}

TEST_F(PixmapFileTest, FreeThenReload)
{
    const std::string file = writePng("a.png", 3, 2, labelled(3, 2));
    bPixmap p;
    ASSERT_TRUE(p.load(String(file.c_str()), String(), false));
    p.free();
    // free() drops the pixels but keeps the size and the source. validRead() must be asked first,
    // because valid() loads the file again.
    EXPECT_FALSE(p.validRead());
    EXPECT_EQ(p.width(), 3);
    EXPECT_TRUE(p.valid());
    EXPECT_EQ(pixelsOf(p), labelled(3, 2));

    bPixmap created(2, 2);
    // A pixmap made from a size has no file to come back from, so free() leaves its pixels alone.
    created.free();
    EXPECT_TRUE(created.validRead());
}

TEST_F(PixmapFileTest, SaveChoosesFormatByEnding)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> magic;
    };
    // The endings differ in case on purpose, and an unknown one such as .txt falls back to JPEG.
    // The first bytes identify the format really written.
    const Case cases[] = {
        {"a.PNG", {0x89, 'P', 'N', 'G'}}, {"b.Gif", {'G', 'I', 'F'}},    {"c.bmp", {'B', 'M'}},
        {"d.jpeg", {0xFF, 0xD8, 0xFF}},   {"e.txt", {0xFF, 0xD8, 0xFF}}, {"f.jpg", {0xFF, 0xD8, 0xFF}},
    };
    bPixmap p;
    setPixels(p, 3, 2, labelled(3, 2));
    for (const Case& c : cases) {
        ASSERT_TRUE(p.save(String(path(c.name).c_str()))) << c.name;
        const std::vector<uint8_t> bytes = readBytes(path(c.name));
        // Stops here on a short file, since std::equal would read past its end.
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin())) << c.name;
    }
    // Overwrites, and refuses an empty pixmap.
    EXPECT_TRUE(p.save(String(path("a.PNG").c_str())));
    bPixmap empty;
    EXPECT_FALSE(empty.save(String(path("empty.png").c_str())));
}

TEST(PixmapStateTest, GetPixelOutsideOrEmptyIsZero)
{
    bPixmap p;
    setPixels(p, 3, 2, labelled(3, 2));
    EXPECT_EQ(p.getPixel(2, 1), label(2, 1));
    // One step beyond each edge of the 3 x 2 image: left, right, bottom and top.
    for (const auto& [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) EXPECT_EQ(p.getPixel(x, y), 0u);
    bPixmap empty;
    EXPECT_EQ(empty.getPixel(0, 0), 0u);
    EXPECT_EQ(empty.bufX(5), 0);
}

TEST(PixmapStateTest, CreateKeepsPixelsOfTheSameSize)
{
    bPixmap p;
    setPixels(p, 2, 2, {1, 2, 3, 4});
    // Asking for the size already held keeps the contents. Callers that need a blank image must
    // fill it themselves.
    EXPECT_TRUE(p.create(2, 2, nullptr));
    EXPECT_EQ(pixelsOf(p), (Pixels{1, 2, 3, 4}));
    EXPECT_TRUE(p.create(3, 2, nullptr));
    EXPECT_EQ(p.width(), 3);
    // Counted in pixels, 3 * 2, not in bytes. The contents after a size change are not relied on,
    // hence the fill before they are compared.
    EXPECT_EQ(p.bufSize(), 6);
    p.fill(0xFF00FF00);
    EXPECT_EQ(pixelsOf(p), Pixels(6, 0xFF00FF00));
}

TEST(PixmapStateTest, TakeMovesTheImage)
{
    bPixmap a, b;
    setPixels(a, 2, 1, {5, 6});
    b.take(a);
    // The source ends up empty rather than sharing the image, so only one pixmap holds it.
    EXPECT_EQ(a.width(), 0);
    EXPECT_EQ(a.height(), 0);
    EXPECT_FALSE(a.validRead());
    EXPECT_EQ(pixelsOf(b), (Pixels{5, 6}));
    b.take(b);  // taking from itself keeps the image
    EXPECT_EQ(pixelsOf(b), (Pixels{5, 6}));
    b.destroy();
    EXPECT_FALSE(b.validRead());
    EXPECT_EQ(b.bufSize(), 0);
}

TEST(PixmapStateTest, CopiesAreDeep)
{
    bPixmap a, b;
    setPixels(a, 2, 1, {5, 6});
    ASSERT_TRUE(b.copy(a));
    // Overwriting the source would show in b if the two shared a buffer.
    a.fill(0);
    EXPECT_EQ(pixelsOf(b), (Pixels{5, 6}));
    // The cast selects the bitmap overload, as copy also accepts a canvas pointer.
    EXPECT_FALSE(b.copy(static_cast<Osp::Graphics::Bitmap*>(nullptr)));
}

TEST(PixmapStateTest, CopyOfRgb565CanvasWidensChannels)
{
    Osp::Graphics::Canvas canvas;
    ASSERT_FALSE(IsFailed(canvas.Construct(Osp::Graphics::Rectangle(0, 0, 3, 1), Osp::Graphics::PIXEL_FORMAT_RGB565)));
    Osp::Graphics::BufferInfo info;
    ASSERT_FALSE(IsFailed(canvas.Lock(info)));
    ASSERT_EQ(info.bitsPerPixel, 16);
    auto* words = static_cast<uint16_t*>(info.pPixels);
    words[0] = 0xFFFF;
    words[1] = 0x0000;
    words[2] = 0xF81F;
    canvas.Unlock();
    bPixmap p;
    ASSERT_TRUE(p.copy(&canvas));
    // Channels are shifted up with zero low bits: 5-bit 31 becomes 0xF8 and 6-bit 63 becomes 0xFC,
    // so white does not reach 0xFF. Alpha is set to opaque because the source has none.
    EXPECT_EQ(pixelsOf(p), (Pixels{0xFFF8FCF8, 0xFF000000, 0xFFF800F8}));
}

// Straight ARGB comes out, as create(w, h, canvas) gives it, translucent or not
// (at low alpha the canvas keeps fewer bits: only the two ways must agree).
TEST(PixmapStateTest, CopyOfArgbCanvas)
{
    for (uint32_t colour : {0xFF102030u, 0x80FF0000u, 0x00000000u, 0x40336699u}) {
        Osp::Graphics::Canvas canvas;
        ASSERT_FALSE(IsFailed(canvas.Construct(Osp::Graphics::Rectangle(0, 0, 2, 2))));
        canvas.SetBackgroundColor(Osp::Graphics::Color(colour));
        canvas.Clear();
        bPixmap p;
        ASSERT_TRUE(p.copy(&canvas));
        if (colour >> 24 != 0x40) {
            EXPECT_EQ(pixelsOf(p), Pixels(4, colour)) << std::hex << colour;
        }
        bPixmap made;
        ASSERT_TRUE(made.create(2, 2, &canvas));
        EXPECT_EQ(pixelsOf(made), pixelsOf(p)) << std::hex << colour;
    }
}

// A planar 4:2:0 frame: luma given per pixel, one U and V per 2 x 2 block.
ByteBuffer yuvFrame(const std::vector<uint8_t>& luma, const std::vector<uint8_t>& u, const std::vector<uint8_t>& v)
{
    // Planes follow each other without padding: luma, U, V. A 2 x 2 frame is 4 + 1 + 1 = 6 bytes.
    // Nothing checks that the chroma sizes match the luma.
    std::vector<uint8_t> bytes(luma);
    bytes.insert(bytes.end(), u.begin(), u.end());
    bytes.insert(bytes.end(), v.begin(), v.end());
    ByteBuffer b;
    b.Construct(bytes.data(), static_cast<int>(bytes.size()));
    return b;
}

TEST(PixmapStateTest, YuvColours)
{
    struct Case {
        uint8_t y, u, v;
        uint32_t argb;
    };
    // Luma is used at full range, so 100 with neutral chroma is grey 0x64. In the second case red
    // is 254, twice the 127 that V lies above 128, while blue stops at 0. In the third, red stops
    // at 0 and blue at 255.
    for (const Case c : {Case{100, 128, 128, 0xFF646464}, Case{0, 0, 255, 0xFFFE0000}, Case{200, 255, 0, 0xFF00C8FF}}) {
        ByteBuffer frame = yuvFrame(std::vector<uint8_t>(4, c.y), {c.u}, {c.v});
        bPixmap p;
        // An output size of 0 x 0 keeps the frame's own size.
        ASSERT_TRUE(p.copy(frame, 4, 2, 2, 0, 0, false, false));
        EXPECT_EQ(pixelsOf(p), Pixels(4, c.argb)) << int(c.y);
    }
}

TEST(PixmapStateTest, YuvMappings)
{
    // 4 x 2 frame with luma 10 * (x + 4 y) and neutral chroma.
    std::vector<uint8_t> luma;
    for (int i = 0; i < 8; ++i) luma.push_back(static_cast<uint8_t>(10 * i));
    // 4 x 2 pixels make two chroma blocks, hence two U and two V bytes. At 128 they add no colour,
    // so each output pixel shows which luma sample it came from.
    ByteBuffer frame = yuvFrame(luma, {128, 128}, {128, 128});
    auto grey = [](int x, int y) {
        const uint32_t l = static_cast<uint32_t>(10 * (x + 4 * y));
        return 0xFF000000u | l << 16 | l << 8 | l;
    };
    bPixmap p;
    // Turned clockwise into 2 x 4: source (x, y) lands on row x, column 1 - y.
    ASSERT_TRUE(p.copy(frame, 4, 4, 2, 2, 4, true, true));
    // The first output row is source column 0 read from the bottom up: luma 40, then 0.
    EXPECT_EQ(pixelsOf(p),
              (Pixels{grey(0, 1), grey(0, 0), grey(1, 1), grey(1, 0), grey(2, 1), grey(2, 0), grey(3, 1), grey(3, 0)}));
    // Mirrored at the same size.
    ASSERT_TRUE(p.copy(frame, 4, 4, 2, -1, 0, true, false));
    EXPECT_EQ(pixelsOf(p),
              (Pixels{grey(3, 0), grey(2, 0), grey(1, 0), grey(0, 0), grey(3, 1), grey(2, 1), grey(1, 1), grey(0, 1)}));
    // Halved: the last source pixel of each 2 x 2 block wins.
    ASSERT_TRUE(p.copy(frame, 4, 4, 2, 2, 1, false, false));
    // Both rows fold into one: output column 0 is written from (0, 0), (1, 0), (0, 1) and (1, 1),
    // which leaves luma 50.
    EXPECT_EQ(pixelsOf(p), (Pixels{grey(1, 1), grey(3, 1)}));
    // Enlarged and mirrored: destination (c, r) samples ((outW - 1 - c) * w / outW, r * h / outH).
    ASSERT_TRUE(p.copy(frame, 4, 4, 2, 8, 4, true, false));
    // For c = 0 the column is 7 * 4 / 8 = 3. For (2, 2) it is 5 * 4 / 8 = 2 and the row 2 * 2 / 4
    // = 1.
    EXPECT_EQ(p.getPixel(0, 0), grey(3, 0));
    EXPECT_EQ(p.getPixel(7, 3), grey(0, 1));
    EXPECT_EQ(p.getPixel(2, 2), grey(2, 1));
}

TEST(PixmapStateTest, YuvRefusesBadFrames)
{
    bPixmap p;
    ByteBuffer empty;
    EXPECT_FALSE(p.copy(empty, 4, 2, 2, 0, 0, false, false));
    ByteBuffer frame = yuvFrame(std::vector<uint8_t>(4, 1), {1}, {1});
    EXPECT_FALSE(p.copy(frame, 4, 0, 2, 0, 0, false, false));
    EXPECT_FALSE(p.copy(frame, 3, 2, 2, 0, 0, false, false));
    // Too short for its size: a 4 x 4 frame needs 24 bytes.
    EXPECT_FALSE(p.copy(frame, 4, 4, 4, 0, 0, false, false));
    // Odd sizes: 3 x 3 reads chroma index 2 in the second plane, byte 13.
    std::vector<uint8_t> bytes(13, 128);
    ByteBuffer odd;
    odd.Construct(bytes.data(), 13);
    // 9 luma bytes and two planes of 9 / 4 = 2 put V at offset 11. Index 2 then reads offset 13,
    // so 14 bytes are needed although the planes add up to 13.
    EXPECT_FALSE(p.copy(odd, 4, 3, 3, 0, 0, false, false));
    bytes.push_back(128);
    odd.Construct(bytes.data(), 14);
    EXPECT_TRUE(p.copy(odd, 4, 3, 3, 0, 0, false, false));
}

TEST_F(PixmapFileTest, CopyOfEncodedJpegBuffer)
{
    bPixmap src;
    setPixels(src, 8, 4, Pixels(32, 0xFF808080));
    ASSERT_TRUE(src.save(String(path("f.jpg").c_str())));
    const std::vector<uint8_t> bytes = readBytes(path("f.jpg"));
    ByteBuffer data;
    data.Construct(bytes.data(), static_cast<int>(bytes.size()));
    bPixmap p;
    // Width and height are passed as 0 because the JPEG data carries its own. Only the size is
    // compared, since the format is lossy.
    ASSERT_TRUE(p.copy(data, 5, 0, 0, 0, 0, false, false));
    EXPECT_EQ(p.width(), 8);
    EXPECT_EQ(p.height(), 4);
    ByteBuffer junk;
    junk.Construct(bytes.data(), 10);
    // Ten bytes are the start of a real JPEG, cut off before any image data. The failure also
    // drops the 8 x 4 image p held.
    EXPECT_FALSE(p.copy(junk, 5, 0, 0, 0, 0, false, false));
    EXPECT_FALSE(p.validRead());
}

TEST(PixmapStateTest, CropWithNegativeOrigin)
{
    bPixmap src, out;
    setPixels(src, 10, 10, labelled(10, 10));
    ASSERT_TRUE(out.crop(-5, 0, 10, 10, &src));
    // Output column x reads source column x - 5, so columns 0 to 4 fall outside and come out as
    // transparent 0.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(out.getPixel(x, 3), x < 5 ? 0u : label(x - 5, 3)) << x;
    // In place, beyond the bottom edge.
    ASSERT_TRUE(src.crop(8, 8, 3, 3, nullptr));
    // Only a 2 x 2 corner of the 3 x 3 area lies within the 10 x 10 image; the rest is 0.
    EXPECT_EQ(pixelsOf(src), (Pixels{label(8, 8), label(9, 8), 0, label(8, 9), label(9, 9), 0, 0, 0, 0}));
}

TEST(PixmapStateTest, CopyIntoClipsAndRefusesNegativePositions)
{
    bPixmap src, dst;
    setPixels(src, 4, 4, labelled(4, 4));
    // Into an empty pixmap: created at (w + dx) x (h + dy).
    ASSERT_TRUE(dst.copyInto(src, 1, 0, 2, 2, 2, 2));
    // 2 + 1 = 3 columns, so the part fits at its offset.
    EXPECT_EQ(dst.width(), 3);
    EXPECT_EQ(dst.getPixel(1, 0), label(2, 2));
    EXPECT_EQ(dst.getPixel(2, 1), label(3, 3));
    // Oversized parts are cut to both images.
    setPixels(dst, 5, 5, Pixels(25, 0));
    ASSERT_TRUE(dst.copyInto(src, 3, 3, 100, 100, 0, 0));
    // From (3, 3) a 5 x 5 target has room for 2 x 2, and its last pixel takes source (1, 1).
    EXPECT_EQ(dst.getPixel(4, 4), label(1, 1));
    EXPECT_EQ(dst.getPixel(2, 2), 0u);
    ASSERT_TRUE(dst.copyInto(src, 0, 0, -1, -1, 3, 3));  // full width from column 3: one column left
    EXPECT_EQ(dst.getPixel(0, 0), label(3, 3));
    EXPECT_EQ(dst.getPixel(1, 0), 0u);
    // Negative positions are refused and nothing changes.
    const Pixels before = pixelsOf(dst);
    // Each refused call has one negative position; unlike a negative size, it has no special
    // meaning.
    for (const auto& [dx, sx] : {std::pair{-1, 0}, std::pair{0, -2}})
        EXPECT_FALSE(dst.copyInto(src, dx, 0, 2, 2, sx, 0));
    EXPECT_FALSE(dst.copyInto(src, 0, -1, 2, 2, 0, 0));
    EXPECT_FALSE(dst.copyInto(src, 0, 0, 2, 2, 0, -1));
    EXPECT_FALSE(dst.copyInto(nullptr, 0, 0, 2, 2, 0, 0));
    EXPECT_EQ(pixelsOf(dst), before);
}

class PixmapScreenTest : public zimtest::DeviceTest {};

TEST_F(PixmapScreenTest, GrabTakesTheScreenAtTheDeviceSize)
{
    Osp::Graphics::Canvas screen;
    ASSERT_FALSE(IsFailed(screen.Construct()));
    // A single marked pixel with x and y unequal, so swapped axes would miss it.
    screen.FillRectangle(Osp::Graphics::Color(0xFF0000FFu), Osp::Graphics::Rectangle(3, 2, 1, 1));
    // A reference to the shared profile, which is changed further down; the size checks have to
    // come before that.
    const Osp::Device::DeviceProfile& profile = Osp::Device::profile();
    bPixmap p;
    // Starts at another size, so the grab has to replace the image and not just fill it.
    setPixels(p, 2, 2, Pixels(4, 7));
    ASSERT_TRUE(p.grab(nullptr));
    EXPECT_EQ(p.width(), profile.screenWidth);
    EXPECT_EQ(p.height(), profile.screenHeight);
    EXPECT_EQ(p.getPixel(3, 2), 0xFF0000FFu);

    // A screen region the platform refuses leaves the pixmap empty.
    Osp::Device::profile().screenWidth = 0;
    EXPECT_FALSE(p.grab(nullptr));
    // The screen grabbed before is gone as well: a failed grab does not keep the old picture.
    EXPECT_FALSE(p.validRead());
    EXPECT_EQ(p.width(), 0);
    EXPECT_EQ(p.height(), 0);
}

}  // namespace
