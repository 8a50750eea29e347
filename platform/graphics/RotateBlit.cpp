/*
 * Turns a bitmap by working backwards from the destination: the corners are rotated forwards to
 * find the box they cover, then each pixel of the clipped box is mapped back to one source pixel.
 * The pixel buffer and the pixman image wrapped around it persist between calls and only grow. The
 * next render therefore overwrites the returned image, which stays owned by the scratch object.
 */
#include "platform/graphics/internal/RotateBlit.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace Osp { namespace Graphics {

RotateScratch::~RotateScratch()
{
    if (m_image) pixman_image_unref(m_image);
}

pixman_image_t* RotateScratch::render(const RotateSource& src, int degrees, int pivotX, int pivotY, int atX, int atY,
                                      const Rectangle& clip, Rectangle& box)
{
    if (!src.pixels || src.width <= 0 || src.height <= 0) return nullptr;
    // Exact values at quarter turns keep those pixel-perfect.
    double cs, sn;
    // The computed cosine of 90 degrees is about 6e-17 rather than 0, enough for floor or ceil to
    // widen the box by a pixel.
    switch (degrees) {
    case 90:
        cs = 0;
        sn = 1;
        break;
    case 180:
        cs = -1;
        sn = 0;
        break;
    case 270:
        cs = 0;
        sn = -1;
        break;
    default: {
        const double a = degrees * M_PI / 180.0;
        cs = std::cos(a);
        sn = std::sin(a);
    }
    }

    // Destination bounds of the turned bitmap, cut to the clip.
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    const double cornersX[2] = {0.0 - pivotX, static_cast<double>(src.width) - pivotX};
    const double cornersY[2] = {0.0 - pivotY, static_cast<double>(src.height) - pivotY};
    for (double u : cornersX)
        for (double v : cornersY) {
            // With y pointing down this turns clockwise. A 4 x 2 source at 90 degrees, pivot (0,
            // 0) landing on (10, 10), spans x 8..10 and y 10..14.
            const double x = atX + u * cs - v * sn, y = atY + u * sn + v * cs;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    const long long bx0 = std::max<long long>(static_cast<long long>(std::floor(minX)), clip.x);
    const long long by0 = std::max<long long>(static_cast<long long>(std::floor(minY)), clip.y);
    // The sum is made in 64 bits so that a clip reaching past the int range cannot overflow.
    const long long bx1 =
        std::min<long long>(static_cast<long long>(std::ceil(maxX)), static_cast<long long>(clip.x) + clip.width);
    const long long by1 =
        std::min<long long>(static_cast<long long>(std::ceil(maxY)), static_cast<long long>(clip.y) + clip.height);
    if (bx1 <= bx0 || by1 <= by0) return nullptr;
    box = Rectangle(static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1 - bx0),
                    static_cast<int>(by1 - by0));

    if (!m_image || box.width > m_width || box.height > m_height) {
        // Each side keeps its largest size so far: a 100 x 20 box followed by a 20 x 100 one
        // leaves a 100 x 100 buffer.
        const int w = std::max(box.width, m_width), h = std::max(box.height, m_height);
        try {
            m_pixels.assign(static_cast<size_t>(w) * h, 0u);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (m_image) pixman_image_unref(m_image);
        m_width = w;
        m_height = h;
        // The image refers to the memory of m_pixels without owning it, so it has to be recreated
        // whenever the vector is resized.
        m_image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, m_pixels.data(), w * 4);
        if (!m_image) return nullptr;
    }

    // Inverse mapping of each destination pixel centre, stepped in 16.16 fixed point.
    constexpr double FIXED_ONE = 65536.0;
    const int64_t stepX = static_cast<int64_t>(std::llround(cs * FIXED_ONE));
    const int64_t stepY = static_cast<int64_t>(std::llround(-sn * FIXED_ONE));
    const uint32_t alphaOr = src.opaque ? 0xFF000000u : 0u;
    const auto w = static_cast<uint64_t>(src.width), h = static_cast<uint64_t>(src.height);
    for (int j = 0; j < box.height; ++j) {
        // Each row starts from a freshly computed position, so the rounding of the steps builds up
        // along one row only. In the example above, pixel (8, 10) has u = -1.5 and v = 0.5, giving
        // source column 0, row 1.
        const double u = box.x + 0.5 - atX, v = box.y + j + 0.5 - atY;
        int64_t sx = static_cast<int64_t>(std::floor((pivotX + u * cs + v * sn) * FIXED_ONE));
        int64_t sy = static_cast<int64_t>(std::floor((pivotY - u * sn + v * cs) * FIXED_ONE));
        uint32_t* out = m_pixels.data() + static_cast<size_t>(j) * m_width;
        for (int i = 0; i < box.width; ++i, sx += stepX, sy += stepY) {
            // The shift rounds down, so a position just left of the source becomes -1 and not 0.
            // As an unsigned value that is huge, and the single comparison with w or h rejects
            // both ends.
            const uint64_t px = static_cast<uint64_t>(sx >> 16), py = static_cast<uint64_t>(sy >> 16);
            // Outside samples must be written as 0 because the buffer still holds the previous
            // render.
            out[i] = (px < w && py < h) ? (src.pixels[py * static_cast<uint64_t>(src.stride) + px] | alphaOr) : 0u;
        }
    }
    return m_image;
}

}}  // namespace Osp::Graphics
