// Peak memory of decoding hostile images: each file is decoded by a probe in a
// process of its own (tests/graphics/probe), which reports its peak resident
// size. Files that declare far more than they hold must be refused without
// taking the memory they declare; the largest allowed image needs little more
// than its bitmap. The table goes to the test's output.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/media/Image.h"
#include "platform/media/internal/PngFile.h"
#include "tests/graphics/ImageBytes.h"
#include "tests/graphics/PixmapFixture.h"

namespace {

using namespace imagebytes;
using Osp::Base::result;

struct Probe {
    result outcome = ~0ul;
    int width = 0, height = 0;
    long peakKb = -1;
};

Probe probe(const std::string& file)
{
    Probe p;
    const std::string command = std::string(ZIM_BINARY_DIR "/zim_decode_probe '") + file + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return p;
    if (std::fscanf(out, "%lu %d %d %ld", &p.outcome, &p.width, &p.height, &p.peakKb) != 4) p.peakKb = -1;
    pclose(out);
    return p;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class DecodeMemoryTest : public pixmaptest::PixmapTest {};

TEST_F(DecodeMemoryTest, HostileImagesAreRefusedWithoutTheMemoryTheyDeclare)
{
    const std::vector<uint8_t> iend = pngChunk("IEND", {});
    std::vector<uint8_t> textClaiming2Gb = pngChunk("tEXt", {'a', 'b', 'c'}, 0x7FFFFFFF);
    textClaiming2Gb.resize(textClaiming2Gb.size() - 4);
    const std::vector<uint8_t> jpeg = pixmaptest::readBytes(ZIM_SOURCE_DIR "/fuzz/corpus/jpeg/baseline.jpg");
    const std::vector<uint8_t> progressive = pixmaptest::readBytes(ZIM_SOURCE_DIR "/fuzz/corpus/jpeg/progressive.jpg");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // 8 + 25 + 11 bytes: a text chunk that claims 2 GB, holds 3 and ends the file.
        {"PNG, 44 bytes, tEXt declaring 2 GB", concat({pngHeader(1, 1), textClaiming2Gb})},
        {"PNG, tEXt declaring 2 GB before the image",
         concat({pngHeader(64, 64), pngChunk("tEXt", {'k', 0, 'v'}, 0x7FFFFFFF),
                 pngChunk("IDAT", std::vector<uint8_t>(64)), iend})},
        {"PNG header 8192 x 8192, no image data", concat({pngHeader(8192, 8192), iend})},
        {"PNG header 4096 x 4096, no image data", concat({pngHeader(4096, 4096), iend})},
        {"PNG 4096 x 4096, 16 bytes of image data",
         concat({pngHeader(4096, 4096), pngChunk("IDAT", std::vector<uint8_t>(16)), iend})},
        {"BMP header 4096 x 4096 x 32, no pixels", bmpHeader(4096, 4096)},
        {"BMP header 8192 x 8192 x 32, no pixels", bmpHeader(8192, 8192)},
        {"GIF 4096 x 4096 frame, 4 bytes of data", gifFrame(4096, 4096)},
        {"JPEG 4096 x 4096 frame, seed's scan", resizedJpeg(jpeg, 4096, 4096)},
        {"progressive JPEG 4096 x 4096, seed's scans", resizedJpeg(progressive, 4096, 4096)},
    };
    // Under the 64 MB that the declared 4096 x 4096 bitmaps alone would take.
    constexpr long LIMIT_KB = 48 * 1024;
    ASSERT_EQ(concat({pngHeader(1, 1), textClaiming2Gb}).size(), 44u);
    std::printf("%-48s %10s  %s\n", "input", "peak RSS", "outcome");
    for (const Case& c : cases) {
        const std::string file = path("hostile.img");
        pixmaptest::writeBytes(file, c.bytes);
        const Probe p = probe(file);
        std::printf("%-48s %7.1f MB  %s\n", c.what, p.peakKb / 1024.0, p.width ? "decoded" : "refused");
        ASSERT_GT(p.peakKb, 0) << c.what << ": the probe gave no figure";
        EXPECT_EQ(p.width, 0) << c.what;
        EXPECT_NE(p.outcome, Osp::Base::E_SUCCESS) << c.what;
        EXPECT_LT(p.peakKb, LIMIT_KB) << c.what;
    }

    // The largest allowed image: its 64 MB bitmap and little besides (two
    // copies of it, as a decode through a second buffer would take, are over).
    const int side = 4096;
    {
        const std::vector<uint32_t> black(static_cast<size_t>(side) * side, 0xFF000000u);
        ASSERT_TRUE(Osp::Media::writePngFile(path("largest.png"), black.data(), side, side, side));
    }
    const Probe p = probe(path("largest.png"));
    std::printf("%-48s %7.1f MB  %s\n", "PNG 4096 x 4096 (largest allowed), 64 MB bitmap", p.peakKb / 1024.0,
                p.width ? "decoded" : "refused");
    EXPECT_EQ(p.outcome, Osp::Base::E_SUCCESS);
    EXPECT_EQ(p.width, side);
    const long bitmapKb = 4L * side * side / 1024;
    EXPECT_LT(p.peakKb, bitmapKb + bitmapKb * 3 / 4);
}

// The widest image the decoders accept, not opaque (so drawing needs its
// pixels premultiplied), decoded and drawn as a skin's background is: the
// bitmap and little besides, never a second full copy of it.
TEST_F(DecodeMemoryTest, TheLargestImageDrawnCostsItsBitmapAndLittleMore)
{
    const int w = 8192, h = 2048;
    {
        const std::vector<uint32_t> translucent(static_cast<size_t>(w) * h, 0x80204060u);
        ASSERT_TRUE(Osp::Media::writePngFile(path("widest.png"), translucent.data(), w, h, w));
    }
    const Probe decoded = probe(path("widest.png"));
    const Probe p = probe(path("widest.png") + "' '--draw");
    const long bitmapKb = 4L * w * h / 1024;
    std::printf("%-48s %7.1f MB  %s\n", "PNG 8192 x 2048 translucent, decoded", decoded.peakKb / 1024.0,
                decoded.width ? "decoded" : "refused");
    std::printf("%-48s %7.1f MB  %s\n", "PNG 8192 x 2048 translucent, decoded and drawn", p.peakKb / 1024.0,
                p.width ? "drawn" : "refused");
    ASSERT_GT(decoded.peakKb, 0);
    EXPECT_EQ(p.outcome, Osp::Base::E_SUCCESS);
    EXPECT_EQ(p.width, w);
    // Drawing adds a screen's worth (the canvas and the part shown), not a
    // second copy of the 64 MB bitmap.
    EXPECT_LT(p.peakKb, decoded.peakKb + bitmapKb / 8);
}

}  // namespace
