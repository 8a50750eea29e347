#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/media/internal/ImageCodecs.h"

namespace Osp { namespace Media {

using namespace Osp::Base;

namespace {

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > r->left()) png_error(png, "truncated");
    r->read(out, length);
}

void pngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

// State that must survive a longjmp out of libpng lives here, not in the
// frame that calls setjmp.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    std::vector<uint8_t> rgba;
    result failure = E_DECODING_FAILED;
};

bool readImage(PngReadState& s, MemoryReader& reader, int& w, int& h) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, &reader, readFromMemory);
    png_read_info(s.png, s.info);
    png_uint_32 width = png_get_image_width(s.png, s.info);
    png_uint_32 height = png_get_image_height(s.png, s.info);
    if (!imageSizeAllowed(width, height)) {
        s.failure = E_IMAGE_TOO_LARGE;
        return false;
    }
    int colorType = png_get_color_type(s.png, s.info);
    png_set_expand(s.png);  // palette, low-bit grey and tRNS to 8-bit with alpha
    png_set_strip_16(s.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s.png);
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * 4) return false;

    w = static_cast<int>(width);
    h = static_cast<int>(height);
    s.rgba.resize(static_cast<size_t>(width) * height * 4);
    s.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = s.rgba.data() + static_cast<size_t>(y) * width * 4;
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr);
    return true;
}

}  // namespace

result decodePng(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h) {
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return E_DECODING_FAILED;
    // The first chunk must be IHDR; its declared size is checked before libpng
    // reads further (a header alone is enough to refuse an absurd image).
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        auto be32 = [](const uint8_t* p) {
            return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        };
        const uint32_t w = be32(data + 16), h = be32(data + 20);
        if (w > 0 && h > 0 && !imageSizeAllowed(w, h)) return E_IMAGE_TOO_LARGE;
    }
    PngReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!s.png) return E_OUT_OF_MEMORY;
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        return E_OUT_OF_MEMORY;
    }
    MemoryReader reader{data, size, 0};
    int width = 0, height = 0;
    bool ok = readImage(s, reader, width, height);
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    if (!ok) return s.failure;

    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const uint8_t* p = s.rgba.data();
    for (uint32_t& out : pixels) {
        out = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        p += 4;
    }
    w = width;
    h = height;
    return E_SUCCESS;
}

}}  // namespace Osp::Media
