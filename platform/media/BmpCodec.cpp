#include <cstdio>
#include <cstring>

#include "platform/media/internal/ImageCodecs.h"

// Uncompressed Windows bitmaps: 24-bit, and 32-bit plain or with bit-field
// masks (so an alpha mask survives). Written as 32-bit with an alpha mask.
namespace Osp { namespace Media {

using namespace Osp::Base;

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v); put16(p + 2, v >> 16); }

// Extracts the channel under mask as an 8-bit value.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1u)) ++shift;
        max = m >> shift;
    }
    uint32_t get(uint32_t v) const {
        return max ? static_cast<uint32_t>(uint64_t((v & mask) >> shift) * 255u / max) : 0;
    }
};

constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;
constexpr size_t FILE_HEADER = 14;

}  // namespace

result decodeBmp(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h) {
    if (!data || size < FILE_HEADER + 40 || data[0] != 'B' || data[1] != 'M') return E_DECODING_FAILED;
    const uint32_t offset = le32(data + 10);
    const uint8_t* dib = data + FILE_HEADER;
    const uint32_t dibSize = le32(dib);
    if (dibSize < 40 || FILE_HEADER + dibSize > size) return E_DECODING_FAILED;
    const int32_t width = static_cast<int32_t>(le32(dib + 4));
    const int32_t rawHeight = static_cast<int32_t>(le32(dib + 8));
    const uint32_t bpp = le16(dib + 14);
    const uint32_t compression = le32(dib + 16);
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return E_DECODING_FAILED;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (!imageSizeAllowed(width, height)) return E_IMAGE_TOO_LARGE;
    if (bpp != 24 && bpp != 32) return E_UNSUPPORTED_FORMAT;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && bpp == 32)) return E_UNSUPPORTED_FORMAT;

    uint32_t rMask = 0x00FF0000u, gMask = 0x0000FF00u, bMask = 0x000000FFu, aMask = 0;
    if (compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header, or sit inside a larger one.
        if (FILE_HEADER + 40 + 12 > size) return E_DECODING_FAILED;
        rMask = le32(dib + 40);
        gMask = le32(dib + 44);
        bMask = le32(dib + 48);
        if (dibSize >= 56 && FILE_HEADER + 56 <= size) aMask = le32(dib + 52);
    }
    const size_t rowBytes = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (offset > size || (size - offset) / rowBytes < static_cast<size_t>(height)) return E_DECODING_FAILED;

    const Channel r(rMask), g(gMask), b(bMask), a(aMask);
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = data + offset + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint32_t* out = pixels.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            if (bpp == 24) {
                const uint8_t* p = src + x * 3;
                out[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            } else {
                uint32_t v = le32(src + x * 4);
                uint32_t alpha = aMask ? a.get(v) : 255u;
                out[x] = (alpha << 24) | (r.get(v) << 16) | (g.get(v) << 8) | b.get(v);
            }
        }
    }
    w = width;
    h = height;
    return E_SUCCESS;
}

result encodeBmp(const std::string& path, const uint32_t* argb, int w, int h) {
    constexpr uint32_t INFO = 108;  // version 4 header: masks and colour space
    const uint32_t offset = FILE_HEADER + INFO;
    const size_t imageBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    if (imageBytes + offset > 0xFFFFFFFFu) return E_IMAGE_TOO_LARGE;
    uint8_t header[FILE_HEADER + INFO] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<uint32_t>(offset + imageBytes));
    put32(header + 10, offset);
    uint8_t* dib = header + FILE_HEADER;
    put32(dib, INFO);
    put32(dib + 4, static_cast<uint32_t>(w));
    put32(dib + 8, static_cast<uint32_t>(-h));  // top-down rows
    put16(dib + 12, 1);
    put16(dib + 14, 32);
    put32(dib + 16, BI_BITFIELDS);
    put32(dib + 20, static_cast<uint32_t>(imageBytes));
    put32(dib + 24, 2835);  // 72 dpi
    put32(dib + 28, 2835);
    put32(dib + 40, 0x00FF0000u);
    put32(dib + 44, 0x0000FF00u);
    put32(dib + 48, 0x000000FFu);
    put32(dib + 52, 0xFF000000u);
    std::memcpy(dib + 56, "BGRs", 4);  // sRGB, stored little-endian as 'sRGB'

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return E_IO;
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int y = 0; ok && y < h; ++y) {
        const uint32_t* src = argb + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) put32(row.data() + x * 4, src[x]);
        ok = std::fwrite(row.data(), row.size(), 1, file) == 1;
    }
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        return E_IO;
    }
    return E_SUCCESS;
}

}}  // namespace Osp::Media
