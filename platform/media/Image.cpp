/*
 * Connects the public Image class to the per-format codecs. Decoding from a path resolves it,
 * reads the file whole, finds the format from the leading bytes and dispatches to a decoder;
 * decoding from a buffer starts at the dispatch with the caller's format. Both end in one helper
 * that wraps the pixels in a Bitmap and sets the last result. Encoding resolves the path, applies
 * the overwrite rule and dispatches to an encoder, returning its result directly. Construct must
 * be called before any of these.
 */
#include "platform/media/Image.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/io/internal/VirtualPath.h"
#include "platform/media/internal/ImageCodecs.h"
#include "platform/media/internal/PngFile.h"

namespace Osp { namespace Media {

using namespace Osp::Base;

using Osp::Base::SetLastResult;

namespace {

// Larger files than any image we could accept are refused unread.
constexpr long long MAX_FILE_BYTES = 512LL * 1024 * 1024;

// The size and type are taken from the open handle, so they describe the very file being read.
// Anything but a regular file gives E_IO, as does a read shorter than the reported size. An empty
// file succeeds with no bytes and is turned down later, when no signature matches.
result readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return E_FILE_NOT_FOUND;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return E_IO;
    if (st.st_size > MAX_FILE_BYTES) return E_IMAGE_TOO_LARGE;
    bytes.resize(static_cast<size_t>(st.st_size));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return E_IO;
    return E_SUCCESS;
}

// Turns a decoder's outcome into the DecodeN contract: a new Bitmap that the caller must delete,
// or null with the reason as last result. Success sets the last result too, so an old error does
// not linger. The pixel vector is moved from and should not be used afterwards.
Osp::Graphics::Bitmap* toBitmap(result r, std::vector<uint32_t>& pixels, int w, int h)
{
    if (IsFailed(r)) {
        SetLastResult(r);
        return nullptr;
    }
    auto* bitmap = new Osp::Graphics::Bitmap();
    r = bitmap->Construct(w, h, std::move(pixels));
    if (IsFailed(r)) {
        delete bitmap;
        SetLastResult(r);
        return nullptr;
    }
    SetLastResult(E_SUCCESS);
    return bitmap;
}

}  // namespace

// The side checks come first and short-circuit, so the product stays within 8192 * 8192 and cannot
// overflow. 8192 x 2048 is exactly at the pixel limit and passes; 5000 x 5000 has allowed sides
// but 25,000,000 pixels, and is refused.
bool imageSizeAllowed(long long width, long long height)
{
    return width > 0 && height > 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
           width * height <= MAX_IMAGE_PIXELS;
}

// Each test checks the length before touching the bytes, so short input simply fails to match. On
// false, format is left unset.
bool sniffImageFormat(const uint8_t* data, size_t size, ImageFormat& format)
{
    if (!data) return false;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) format = IMG_FORMAT_PNG;
    else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) format = IMG_FORMAT_JPG;
    else if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        format = IMG_FORMAT_GIF;
    else if (size >= 2 && data[0] == 'B' && data[1] == 'M') format = IMG_FORMAT_BMP;
    else return false;
    return true;
}

// The format is taken as given and not compared with the content; data of another kind is left for
// the chosen decoder to reject. The final return catches values outside the enum, such as a cast
// integer.
result decodeImageMemory(const uint8_t* data, size_t size, ImageFormat format, std::vector<uint32_t>& pixels,
                         int& width, int& height)
{
    switch (format) {
    case IMG_FORMAT_PNG: return decodePng(data, size, pixels, width, height);
    case IMG_FORMAT_JPG: return decodeJpeg(data, size, pixels, width, height);
    case IMG_FORMAT_GIF: return decodeGif(data, size, pixels, width, height);
    case IMG_FORMAT_BMP: return decodeBmp(data, size, pixels, width, height);
    }
    return E_UNSUPPORTED_FORMAT;
}

result encodeImageFile(const std::string& realPath, ImageFormat format, const uint32_t* argb, int width, int height)
{
    if (!argb || width <= 0 || height <= 0) return E_INVALID_ARG;
    switch (format) {
    case IMG_FORMAT_PNG: return writePngFile(realPath, argb, width, height, width) ? E_SUCCESS : E_ENCODING_FAILED;
    case IMG_FORMAT_JPG: return encodeJpeg(realPath, argb, width, height);
    case IMG_FORMAT_GIF: return encodeGif(realPath, argb, width, height);
    case IMG_FORMAT_BMP: return encodeBmp(realPath, argb, width, height);
    }
    return E_UNSUPPORTED_FORMAT;
}

result Image::Construct()
{
    m_constructed = true;
    return E_SUCCESS;
}

// An object that was not constructed is reported before an unsupported pixel format, so a call
// with both faults yields E_INVALID_STATE.
bool Image::canDecode(BitmapPixelFormat pixelFormat) const
{
    if (!m_constructed) {
        SetLastResult(E_INVALID_STATE);
        return false;
    }
    if (pixelFormat != BITMAP_PIXEL_FORMAT_ARGB8888) {
        SetLastResult(E_UNSUPPORTED_FORMAT);
        return false;
    }
    return true;
}

Osp::Graphics::Bitmap* Image::DecodeN(const Osp::Base::String& path, BitmapPixelFormat pixelFormat)
{
    if (!canDecode(pixelFormat)) return nullptr;
    std::string real;
    if (!Osp::Io::toRealPath(path, real)) {
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    result r = readWholeFile(real, bytes);
    if (IsFailed(r)) {
        SetLastResult(r);
        return nullptr;
    }
    ImageFormat format;
    // Only the content decides: a PNG named with a .jpg ending still decodes as PNG.
    if (!sniffImageFormat(bytes.data(), bytes.size(), format)) {
        SetLastResult(E_UNSUPPORTED_FORMAT);
        return nullptr;
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    r = decodeImageMemory(bytes.data(), bytes.size(), format, pixels, w, h);
    return toBitmap(r, pixels, w, h);
}

Osp::Graphics::Bitmap* Image::DecodeN(const Osp::Base::ByteBuffer& buffer, ImageFormat format,
                                      BitmapPixelFormat pixelFormat)
{
    if (!canDecode(pixelFormat)) return nullptr;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    // The buffer's limit, not its capacity, sets how many bytes the decoder may read.
    result r = decodeImageMemory(buffer.GetPointer(), static_cast<size_t>(buffer.GetLimit()), format, pixels, w, h);
    return toBitmap(r, pixels, w, h);
}

// Failures come back as the return value; unlike DecodeN, the checks here do not set the last
// result. With overwrite false, an existing file is reported before the bitmap's size is looked
// at.
result Image::EncodeToFile(const Osp::Graphics::Bitmap& bitmap, ImageFormat format, const Osp::Base::String& path,
                           bool overwrite)
{
    if (!m_constructed) return E_INVALID_STATE;
    std::string real;
    if (!Osp::Io::toRealPath(path, real)) return E_INVALID_ARG;
    struct stat st {};
    if (!overwrite && stat(real.c_str(), &st) == 0) return E_FILE_ALREADY_EXIST;
    if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return E_INVALID_ARG;
    return encodeImageFile(real, format, bitmap.Pixels(), bitmap.GetWidth(), bitmap.GetHeight());
}

}}  // namespace Osp::Media
