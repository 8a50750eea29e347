#pragma once
// The image codec: decodes PNG, JPEG, GIF and BMP files or byte buffers into
// ARGB8888 bitmaps (straight alpha) and encodes bitmaps as PNG, JPEG, BMP or
// GIF files. Images declaring more than 8192 pixels a side or 16 megapixels,
// or more pixels than their data could hold, are refused before any pixel
// memory is taken. Every failure is a result:
// decoders return null and set the last result (Osp::Base::GetLastResult).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/ByteBuffer.h"
#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"
#include "platform/graphics/Bitmap.h"

namespace Osp { namespace Media {

enum ImageFormat {
    IMG_FORMAT_JPG = 0,
    IMG_FORMAT_PNG = 1,
    IMG_FORMAT_GIF = 2,
    IMG_FORMAT_BMP = 3,
};

enum BitmapPixelFormat {
    BITMAP_PIXEL_FORMAT_RGB565 = 1,
    BITMAP_PIXEL_FORMAT_ARGB8888 = 2,
};

// Limits on the declared size of a decoded image.
constexpr int MAX_IMAGE_SIDE = 8192;
constexpr long long MAX_IMAGE_PIXELS = 16LL * 1024 * 1024;

class Image : public Osp::Base::Object {
public:
    Image() = default;
    ~Image() override = default;

    result Construct();

    // From a device path (or host path); the format is found from the content.
    // Only ARGB8888 output is offered.
    Osp::Graphics::Bitmap* DecodeN(const Osp::Base::String& path, BitmapPixelFormat pixelFormat);
    // From memory, in the given format.
    Osp::Graphics::Bitmap* DecodeN(const Osp::Base::ByteBuffer& buffer, ImageFormat format,
                                   BitmapPixelFormat pixelFormat);

    // Fails with E_FILE_ALREADY_EXIST when the file exists and overwrite is false.
    result EncodeToFile(const Osp::Graphics::Bitmap& bitmap, ImageFormat format, const Osp::Base::String& path,
                        bool overwrite);

private:
    bool canDecode(BitmapPixelFormat pixelFormat) const;  // sets the last result when not
    bool m_constructed = false;
};

// Host-side helpers behind Image, also usable by the rest of the platform layer.
// pixels receive width*height straight ARGB words on success.
result decodeImageMemory(const uint8_t* data, size_t size, ImageFormat format, std::vector<uint32_t>& pixels,
                         int& width, int& height);
// Finds the format from the first bytes; false when none matches.
bool sniffImageFormat(const uint8_t* data, size_t size, ImageFormat& format);
result encodeImageFile(const std::string& realPath, ImageFormat format, const uint32_t* argb, int width, int height);

}}  // namespace Osp::Media
