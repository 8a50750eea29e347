#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/media/internal/ImageCodecs.h"

// Windows bitmaps are read by SDL's loader, which knows every common variant
// (1-, 4- and 8-bit palettes, RLE4 and RLE8, 16-bit 5-5-5 and bit fields, 24,
// 32 with or without an alpha mask, the old 12-byte header, top-down rows).
// The header is checked here first, so an absurd or truncated file is refused
// before SDL allocates its surface. Written as 32-bit with an alpha mask.
namespace Osp { namespace Media {

using namespace Osp::Base;

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr size_t FILE_HEADER = 14;

// What the headers declare, as far as the checks before SDL need it.
result checkHeader(const uint8_t* data, size_t size)
{
    if (!data || size < FILE_HEADER + 12 || data[0] != 'B' || data[1] != 'M') return E_DECODING_FAILED;
    const uint32_t offset = le32(data + 10);
    const uint8_t* dib = data + FILE_HEADER;
    const uint32_t dibSize = le32(dib);
    int64_t width, height;
    uint32_t bpp, compression = BI_RGB;
    if (dibSize == 12) {
        width = le16(dib + 4);
        height = le16(dib + 6);
        bpp = le16(dib + 10);
    } else {
        if (dibSize < 40 || size < FILE_HEADER + 40) return E_DECODING_FAILED;
        width = static_cast<int32_t>(le32(dib + 4));
        height = static_cast<int32_t>(le32(dib + 8));
        bpp = le16(dib + 14);
        compression = le32(dib + 16);
    }
    if (height < 0) height = -height;  // top-down rows
    if (width <= 0 || height == 0) return E_DECODING_FAILED;
    if (!imageSizeAllowed(width, height)) return E_IMAGE_TOO_LARGE;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return E_UNSUPPORTED_FORMAT;
    if (compression != BI_RGB && compression != BI_RLE8 && compression != BI_RLE4 && compression != BI_BITFIELDS)
        return E_UNSUPPORTED_FORMAT;
    if (offset > size) return E_DECODING_FAILED;
    // Run-length data may end early by design; plain rows must all be there.
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        const uint64_t rowBytes = ((uint64_t(width) * bpp + 31) / 32) * 4;
        if ((size - offset) / rowBytes < uint64_t(height)) return E_DECODING_FAILED;
    }
    return E_SUCCESS;
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

}  // namespace

result decodeBmp(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h)
{
    result r = checkHeader(data, size);
    if (IsFailed(r)) return r;
    if (size > INT_MAX) return E_IMAGE_TOO_LARGE;
    Surface loaded(SDL_LoadBMP_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1));
    if (!loaded || loaded->w <= 0 || loaded->h <= 0 || !imageSizeAllowed(loaded->w, loaded->h))
        return E_DECODING_FAILED;
    // Copied, alpha and all, into the output through a surface over its words.
    pixels.assign(static_cast<size_t>(loaded->w) * static_cast<size_t>(loaded->h), 0u);
    Surface out(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), loaded->w, loaded->h, 32, loaded->w * 4,
                                                   SDL_PIXELFORMAT_ARGB8888));
    if (!out || SDL_SetSurfaceBlendMode(loaded.get(), SDL_BLENDMODE_NONE) != 0 ||
        SDL_BlitSurface(loaded.get(), nullptr, out.get(), nullptr) != 0) {
        pixels.clear();
        pixels.shrink_to_fit();
        return E_DECODING_FAILED;
    }
    w = loaded->w;
    h = loaded->h;
    return E_SUCCESS;
}

result encodeBmp(const std::string& path, const uint32_t* argb, int w, int h)
{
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
