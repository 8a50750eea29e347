/*
 * Decodes JPEG data from memory into opaque ARGB words and encodes ARGB pixels to a JPEG file,
 * using libjpeg. Since libjpeg reports fatal errors through a callback that must not return, each
 * direction is split in two: an inner function sets the jump target and makes the libjpeg calls,
 * while the outer one owns the state, installs the error handlers and cleans up. Success and
 * failure thus pass through the same destroy call. Limits on size, memory and scans bound the work
 * a small file can cause.
 */
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>

#include "platform/media/internal/ImageCodecs.h"

namespace Osp { namespace Media {

using namespace Osp::Base;

namespace {

// libjpeg's default error handler exits the process; ours jumps back.
struct ErrorManager {
    // Must stay the first member: libjpeg knows only this part, and onJpegError casts its address
    // back to the whole struct.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Lands in the setjmp of decodeInto or encodeInto, which then returns false. The jump runs no
// destructors, so those functions keep their vectors in the state struct and not in locals.
void onJpegError(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    longjmp(err->jump, 1);
}
// Replaces libjpeg's printing to stderr. It has no effect on whether decoding goes on.
void onJpegMessage(j_common_ptr) {}

// libjpeg's own working memory (a progressive image keeps all its
// coefficients) stays within this; beyond it decoding fails.
constexpr long MAX_WORKING_MEMORY = 64L * 1024 * 1024;
// Every 8 x 8 block costs at least one bit in the first scan that holds it.
constexpr unsigned long long MIN_BITS_PER_BLOCK = 1;
// Far more scans than any encoder writes would only burn time.
constexpr int MAX_SCANS = 256;

// libjpeg calls this repeatedly while working, which allows a file with endless scans to be
// stopped midway. Passing the limit takes the same exit as a libjpeg error.
void onJpegProgress(j_common_ptr info)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->is_decompressor && d->input_scan_number > MAX_SCANS) onJpegError(info);
}

// Lives in decodeJpeg's frame, so the buffers survive a jump out of libjpeg and are freed
// normally. The failure code is the general one unless the size check replaces it.
struct DecodeState {
    jpeg_decompress_struct info;
    ErrorManager err;
    jpeg_progress_mgr progress{onJpegProgress, 0, 0, 0, 0};
    std::vector<uint8_t> row;
    std::vector<uint32_t>* pixels = nullptr;
    result failure = E_DECODING_FAILED;
};

bool decodeInto(DecodeState& s, const uint8_t* data, size_t size, int& w, int& h)
{
    // Has to precede the first libjpeg call, since even creating the decompressor can raise an
    // error.
    if (setjmp(s.err.jump)) return false;
    jpeg_create_decompress(&s.info);
    // These settings follow jpeg_create_decompress because it creates the memory manager and
    // clears the other fields of the struct, apart from the error handler.
    s.info.mem->max_memory_to_use = MAX_WORKING_MEMORY;
    s.info.progress = &s.progress;
    jpeg_mem_src(&s.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return false;
    if (!imageSizeAllowed(s.info.image_width, s.info.image_height)) {
        s.failure = E_IMAGE_TOO_LARGE;
        return false;
    }
    // Partial blocks count as whole ones: 100 x 50 pixels make 13 * 7 = 91 blocks, so 11 bytes (88
    // bits) are refused and 12 pass. This comes before the pixel memory is taken.
    const unsigned long long blocks = ((s.info.image_width + 7ULL) / 8) * ((s.info.image_height + 7ULL) / 8);
    if (static_cast<unsigned long long>(size) * 8 < blocks * MIN_BITS_PER_BLOCK) return false;
    s.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s.info);
    if (s.info.output_components != 3) return false;
    w = static_cast<int>(s.info.output_width);
    h = static_cast<int>(s.info.output_height);
    s.pixels->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    s.row.resize(static_cast<size_t>(w) * 3);
    while (s.info.output_scanline < s.info.output_height) {
        // The target row is worked out before the read, because jpeg_read_scanlines advances
        // output_scanline.
        uint32_t* out = s.pixels->data() + static_cast<size_t>(s.info.output_scanline) * w;
        JSAMPROW rowPtr = s.row.data();
        if (jpeg_read_scanlines(&s.info, &rowPtr, 1) != 1) return false;
        const uint8_t* p = s.row.data();
        for (int x = 0; x < w; ++x, p += 3)
            out[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    jpeg_finish_decompress(&s.info);
    return true;
}

struct EncodeState {
    jpeg_compress_struct info;
    ErrorManager err;
    std::vector<uint8_t> row;
};

bool encodeInto(EncodeState& s, FILE* file, const uint32_t* argb, int w, int h)
{
    if (setjmp(s.err.jump)) return false;
    jpeg_create_compress(&s.info);
    jpeg_stdio_dest(&s.info, file);
    s.info.image_width = static_cast<JDIMENSION>(w);
    s.info.image_height = static_cast<JDIMENSION>(h);
    s.info.input_components = 3;
    // The input colour space has to be set before jpeg_set_defaults, which derives the file's
    // colour space from it, and the quality after, or the defaults would replace it.
    s.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, 90, TRUE);
    jpeg_start_compress(&s.info, TRUE);
    s.row.resize(static_cast<size_t>(w) * 3);
    while (s.info.next_scanline < s.info.image_height) {
        const uint32_t* src = argb + static_cast<size_t>(s.info.next_scanline) * w;
        uint8_t* p = s.row.data();
        // Alpha is dropped without blending: a fully transparent 0x00FF0000 is written as plain
        // red.
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = static_cast<uint8_t>(src[x] >> 16);
            p[1] = static_cast<uint8_t>(src[x] >> 8);
            p[2] = static_cast<uint8_t>(src[x]);
        }
        JSAMPROW rowPtr = s.row.data();
        jpeg_write_scanlines(&s.info, &rowPtr, 1);
    }
    jpeg_finish_compress(&s.info);
    return true;
}

}  // namespace

result decodeJpeg(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h)
{
    if (!data || size < 4) return E_DECODING_FAILED;
    // Zeroing the state lets jpeg_destroy_decompress run even when creation failed, as it then
    // finds no memory manager to release.
    DecodeState s{};
    s.info.err = jpeg_std_error(&s.err.base);
    s.err.base.error_exit = onJpegError;
    s.err.base.output_message = onJpegMessage;
    s.pixels = &pixels;
    int width = 0, height = 0;
    bool ok = decodeInto(s, data, size, width, height);
    jpeg_destroy_decompress(&s.info);
    if (!ok) {
        pixels.clear();
        return s.failure;
    }
    w = width;
    h = height;
    return E_SUCCESS;
}

result encodeJpeg(const std::string& path, const uint32_t* argb, int w, int h)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return E_IO;
    EncodeState s{};
    s.info.err = jpeg_std_error(&s.err.base);
    s.err.base.error_exit = onJpegError;
    s.err.base.output_message = onJpegMessage;
    bool ok = encodeInto(s, file, argb, w, h);
    jpeg_destroy_compress(&s.info);
    // Buffered data may reach the disk only at this point, so a failed close also fails the encode
    // and removes the file.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        return E_ENCODING_FAILED;
    }
    return E_SUCCESS;
}

}}  // namespace Osp::Media
