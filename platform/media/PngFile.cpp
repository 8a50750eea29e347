/*
 * Writes a pixel array to a PNG file through libpng, one row at a time. The entry point checks its
 * arguments, opens the file, sizes a single row buffer and creates the libpng structures, then
 * leaves the encoding to a helper. A libpng error jumps back into that helper and becomes a false
 * return, so cleanup happens in one place.
 */
#include "platform/media/internal/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace Osp { namespace Media {

namespace {

// libpng forbids an error handler to return, so this jumps to the setjmp in encode.
void pngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

// Everything touched after setjmp lives outside this frame, so a longjmp
// leaves no half-destroyed locals behind.
struct PngWriteState {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
};

bool encode(PngWriteState& s, const uint32_t* argb, int width, int height, int stride)
{
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    for (int y = 0; y < height; ++y) {
        // The stride counts pixels: with width 3 and stride 4, row 2 starts at argb + 8.
        const uint32_t* src = argb + static_cast<size_t>(y) * static_cast<size_t>(stride);
        png_byte* d = s.row.data();
        for (int x = 0; x < width; ++x) {
            uint32_t p = src[x];
            // 0x80FF4020 becomes the bytes FF 40 20 80, whatever the host's byte order.
            d[0] = static_cast<png_byte>(p >> 16);
            d[1] = static_cast<png_byte>(p >> 8);
            d[2] = static_cast<png_byte>(p);
            d[3] = static_cast<png_byte>(p >> 24);
            d += 4;
        }
        png_write_row(s.png, s.row.data());
    }
    png_write_end(s.png, s.info);
    return true;
}

}  // namespace

bool writePngFile(const std::string& path, const uint32_t* argb, int width, int height, int stridePixels)
{
    if (!argb || width <= 0 || height <= 0 || stridePixels < width || path.empty()) return false;
    PngWriteState s;
    s.file = std::fopen(path.c_str(), "wb");
    if (!s.file) return false;
    s.row.resize(static_cast<size_t>(width) * 4);
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (s.png) s.info = png_create_info_struct(s.png);
    bool ok = s.png && s.info && encode(s, argb, width, height, stridePixels);
    png_destroy_write_struct(s.png ? &s.png : nullptr, s.info ? &s.info : nullptr);
    // fclose flushes buffered data, so a full disk may show only here.
    if (std::fclose(s.file) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}}  // namespace Osp::Media
