#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>

#include "platform/media/Image.h"
#include "platform/media/internal/ImageCodecs.h"

// PNG decoding with bounded memory: before libpng sees the file, its chunks
// are walked once to check the declared size and that the compressed image
// data could hold it; libpng is then fed only the chunks a bitmap needs, so
// text, profiles and other metadata are skipped unread however large they
// claim to be. Rows are decoded straight into the output pixels.
namespace Osp { namespace Media {

using namespace Osp::Base;

namespace {

static_assert(std::endian::native == std::endian::little, "rows are decoded as B, G, R, A bytes into ARGB words");

// Deflate turns at most 2 bits into one 258-byte match: no stream inflates
// more than 1032-fold, so fewer compressed bytes than that cannot make the image.
constexpr unsigned long long MAX_INFLATE_RATIO = 1032;
// The chunks libpng still reads (palette and transparency) are far smaller.
constexpr png_alloc_size_t CHUNK_MALLOC_MAX = 64 * 1024;
constexpr size_t SIGNATURE = 8;

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Ancillary chunks carry nothing a bitmap shows, except the transparency.
bool skipped(const uint8_t* type) { return (type[0] & 0x20) != 0 && std::memcmp(type, "tRNS", 4) != 0; }

// What the chunk walk finds: the declared size and the compressed image bytes present.
struct Layout {
    uint32_t width = 0, height = 0;
    unsigned bitsPerPixel = 0;
    unsigned long long idatBytes = 0;
};

result scan(const uint8_t* data, size_t size, Layout& out)
{
    if (size < SIGNATURE + 8 + 13 || be32(data + SIGNATURE) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return E_DECODING_FAILED;
    const uint8_t* ihdr = data + 16;
    out.width = be32(ihdr);
    out.height = be32(ihdr + 4);
    if (out.width == 0 || out.height == 0) return E_DECODING_FAILED;
    if (!imageSizeAllowed(out.width, out.height)) return E_IMAGE_TOO_LARGE;
    static const unsigned CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    const unsigned depth = ihdr[8], colourType = ihdr[9];
    if (colourType > 6 || CHANNELS[colourType] == 0 || depth == 0 || depth > 16) return E_DECODING_FAILED;
    out.bitsPerPixel = CHANNELS[colourType] * depth;
    for (size_t pos = SIGNATURE; size - pos >= 12;) {
        const uint32_t length = be32(data + pos);
        const size_t room = size - pos - 12;
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) out.idatBytes += length < room ? length : room;
        if (length > room) break;
        pos += 12 + length;
    }
    const unsigned long long needed =
        (static_cast<unsigned long long>(out.width) * out.height * out.bitsPerPixel + 7) / 8;
    if (out.idatBytes * MAX_INFLATE_RATIO < needed) return E_DECODING_FAILED;
    return E_SUCCESS;
}

// Serves the file to libpng chunk by chunk, passing over the skipped ones.
struct ChunkReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t chunkEnd = SIGNATURE;  // end of the piece being served

    // At a chunk boundary: passes over skipped chunks and marks out the next one.
    void nextChunk()
    {
        while (size - pos >= 8 && skipped(data + pos + 4)) {
            const uint64_t whole = uint64_t(be32(data + pos)) + 12;
            pos = whole < size - pos ? pos + static_cast<size_t>(whole) : size;
        }
        const uint64_t whole = size - pos >= 8 ? uint64_t(be32(data + pos)) + 12 : size - pos;
        chunkEnd = whole < size - pos ? pos + static_cast<size_t>(whole) : size;
    }
    size_t read(uint8_t* out, size_t n)
    {
        size_t copied = 0;
        while (copied < n) {
            if (pos == chunkEnd) nextChunk();
            const size_t piece = std::min(n - copied, chunkEnd - pos);
            if (piece == 0) break;
            std::memcpy(out + copied, data + pos, piece);
            pos += piece;
            copied += piece;
        }
        return copied;
    }
};

void readChunks(png_structp png, png_bytep out, png_size_t length)
{
    auto* r = static_cast<ChunkReader*>(png_get_io_ptr(png));
    if (r->read(out, length) != length) png_error(png, "truncated");
}

void pngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

// State that must survive a longjmp out of libpng lives here, not in the
// frame that calls setjmp.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    std::vector<uint32_t>* pixels = nullptr;
};

bool readImage(PngReadState& s, ChunkReader& reader, const Layout& layout)
{
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, &reader, readChunks);
    png_set_user_limits(s.png, MAX_IMAGE_SIDE, MAX_IMAGE_SIDE);
    png_set_chunk_malloc_max(s.png, CHUNK_MALLOC_MAX);
    png_read_info(s.png, s.info);
    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    if (width != layout.width || height != layout.height) return false;
    int colorType = png_get_color_type(s.png, s.info);
    png_set_expand(s.png);  // palette, low-bit grey and tRNS to 8-bit with alpha
    png_set_strip_16(s.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * 4) return false;

    s.pixels->resize(static_cast<size_t>(width) * height);
    s.rows.resize(height);
    auto* base = reinterpret_cast<png_bytep>(s.pixels->data());
    for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = base + static_cast<size_t>(y) * width * 4;
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr);
    return true;
}

}  // namespace

result decodePng(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h)
{
    if (!data || size < SIGNATURE || png_sig_cmp(data, 0, SIGNATURE) != 0) return E_DECODING_FAILED;
    Layout layout;
    result r = scan(data, size, layout);
    if (IsFailed(r)) return r;
    PngReadState s;
    s.pixels = &pixels;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!s.png) return E_OUT_OF_MEMORY;
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        return E_OUT_OF_MEMORY;
    }
    ChunkReader reader{data, size};
    bool ok = readImage(s, reader, layout);
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    if (!ok) {
        pixels.clear();
        pixels.shrink_to_fit();
        return E_DECODING_FAILED;
    }
    w = static_cast<int>(layout.width);
    h = static_cast<int>(layout.height);
    return E_SUCCESS;
}

}}  // namespace Osp::Media
