#pragma once
// The body of the per-format image fuzz targets: arbitrary bytes through one
// decoder. A decoded image must have the size it reports and lie within the
// codec's limits; a refused one is a result, never a crash or a leak.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSandbox.h"
#include "platform/media/Image.h"

namespace zimfuzz {

inline int decodeImage(Osp::Media::ImageFormat format, const uint8_t* data, size_t size)
{
    using namespace Osp::Media;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (decodeImageMemory(data, size, format, pixels, w, h) != Osp::Base::E_SUCCESS) return 0;
    if (w <= 0 || h <= 0 || w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE ||
        static_cast<long long>(w) * h > MAX_IMAGE_PIXELS)
        fail("decoded size outside the limits");
    if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) fail("pixel count differs from the size");
    return 0;
}

}  // namespace zimfuzz
