/*
 * Keeps straight-alpha pixels in memory and hands the compositor a pixman image of them. The
 * Construct overloads lead to the one that adopts a pixel vector, which checks size and lock state
 * before it replaces anything. A version counter ties the pixels to the cached image: adopting,
 * unlocking and MutablePixels raise it, and CompositorImage rebuilds when its cached version
 * differs or when the cached part does not cover the request.
 */
#include "platform/graphics/Bitmap.h"

#include <pixman.h>

#include <algorithm>
#include <new>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PixelMath.h"

namespace Osp { namespace Graphics {

using namespace Osp::Base;

// The image never owns its bits: they lie in premultiplied, or in the bitmap's own m_pixels when
// that is opaque. So drop() has to run before either vector is replaced or resized.
struct Bitmap::Cache {
    pixman_image_t* image = nullptr;
    std::vector<uint32_t> premultiplied;  // unused while the pixels are opaque
    uint64_t version = 0;
    uint64_t builds = 0;
    Rectangle part;  // the bitmap's part the image holds
    bool opaqueKnown = false;
    bool opaque = false;
    uint64_t opaqueVersion = 0;
    ~Cache() { drop(); }
    void drop()
    {
        if (image) pixman_image_unref(image);
        image = nullptr;
    }
};

namespace {

// Both limits count: 16384 x 4096 gives 67108864 pixels, just MAX_PIXELS, and passes, while 16384
// x 4097 is refused although each side is allowed.
bool sizeAcceptable(int w, int h)
{
    return w > 0 && h > 0 && w <= Bitmap::MAX_SIDE && h <= Bitmap::MAX_SIDE &&
           static_cast<long long>(w) * h <= Bitmap::MAX_PIXELS;
}

}  // namespace

Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;

result Bitmap::Construct(const Dimension& size, PixelFormat format)
{
    if (format != PIXEL_FORMAT_ARGB8888) return E_UNSUPPORTED_OPERATION;
    if (!sizeAcceptable(size.width, size.height)) return E_INVALID_ARG;
    std::vector<uint32_t> px;
    try {
        px.assign(static_cast<size_t>(size.width) * static_cast<size_t>(size.height), 0u);
    } catch (const std::bad_alloc&) {
        return E_OUT_OF_MEMORY;
    }
    return Construct(size.width, size.height, std::move(px));
}

result Bitmap::Construct(const Dimension& size, PixelFormat format, BufferScaling)
{
    return Construct(size, format);  // buffers are never scaled here
}

// The size is checked first because ReadPixels bounds only the sides, not the total, before it
// allocates. Its bad_alloc is caught here and becomes a result code.
result Bitmap::Construct(const Canvas& canvas, const Rectangle& region)
{
    if (!sizeAcceptable(region.width, region.height)) return E_INVALID_ARG;
    std::vector<uint32_t> px;
    try {
        result r = canvas.ReadPixels(region, px);
        if (IsFailed(r)) return r;
    } catch (const std::bad_alloc&) {
        return E_OUT_OF_MEMORY;
    }
    return Construct(region.width, region.height, std::move(px));
}

result Bitmap::Construct(const Rectangle& screenRegion)
{
    Canvas screen;
    result r = screen.Construct();
    if (IsFailed(r)) return r;
    return Construct(screen, screenRegion);
}

// Nothing is moved until all checks pass, so a refused call leaves both this bitmap and the
// caller's vector as they were. A locked bitmap refuses because the lock holder has a pointer into
// m_pixels.
result Bitmap::Construct(int width, int height, std::vector<uint32_t>&& pixels)
{
    if (!sizeAcceptable(width, height)) return E_INVALID_ARG;
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return E_INVALID_ARG;
    if (m_lockCount > 0) return E_INVALID_STATE;
    if (m_cache) m_cache->drop();  // it may point into the old pixels
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    ++m_version;
    return E_SUCCESS;
}

// Locks nest: each successful call raises the count and needs its own Unlock. The timeout is
// ignored, so the call never waits.
result Bitmap::Lock(BufferInfo& info, long)
{
    if (m_pixels.empty()) return E_INVALID_STATE;
    ++m_lockCount;
    info.width = m_width;
    info.height = m_height;
    info.pitch = m_width * 4;
    info.bitsPerPixel = 32;
    info.pixelFormat = PIXEL_FORMAT_ARGB8888;
    info.pPixels = m_pixels.data();
    return E_SUCCESS;
}

result Bitmap::Unlock()
{
    if (m_lockCount == 0) return E_INVALID_STATE;
    --m_lockCount;
    ++m_version;  // the holder of the lock may have written
    return E_SUCCESS;
}

void* Bitmap::CompositorImage() const
{
    Point origin;
    return CompositorImage(Rectangle(0, 0, m_width, m_height), origin);
}

void* Bitmap::CompositorImage(const Rectangle& needed, Point& origin) const
{
    origin = Point(0, 0);
    if (m_pixels.empty()) return nullptr;
    // Cuts needed to the bitmap; the ends are summed in 64 bits so that a huge width cannot
    // overflow.
    const int x0 = std::max(needed.x, 0), y0 = std::max(needed.y, 0);
    const long long ex = std::min<long long>(static_cast<long long>(needed.x) + needed.width, m_width);
    const long long ey = std::min<long long>(static_cast<long long>(needed.y) + needed.height, m_height);
    const int x1 = ex > x0 ? static_cast<int>(ex) : x0, y1 = ey > y0 ? static_cast<int>(ey) : y0;
    if (x1 <= x0 || y1 <= y0) return nullptr;
    if (!m_cache) m_cache = std::make_unique<Cache>();
    Cache& c = *m_cache;

    const size_t n = m_pixels.size();
    // Opacity has its own version stamp, so moving to another part of the same pixels does not
    // scan them again. The scan stops at the first pixel whose alpha is not 255.
    if (!c.opaqueKnown || c.opaqueVersion != m_version) {
        bool opaque = true;
        for (size_t i = 0; i < n && opaque; ++i) opaque = (m_pixels[i] >> 24) == 0xFF;
        c.opaque = opaque;
        c.opaqueKnown = true;
        c.opaqueVersion = m_version;
    }
    // Small or opaque: the whole bitmap, as it is or premultiplied once.
    const bool whole = c.opaque || n <= static_cast<size_t>(LARGE_PIXELS);
    const Rectangle part = whole ? Rectangle(0, 0, m_width, m_height) : Rectangle(x0, y0, x1 - x0, y1 - y0);
    // A cached part serves any request inside it: one holding columns 100 to 500 answers a request
    // for 200 to 300, and origin tells the caller that image column 0 is bitmap column 100.
    if (c.image && c.version == m_version && c.part.x <= x0 && c.part.y <= y0 && c.part.x + c.part.width >= x1 &&
        c.part.y + c.part.height >= y1) {
        origin = Point(c.part.x, c.part.y);
        return c.image;
    }

    c.drop();
    uint32_t* bits;
    pixman_format_code_t fmt;
    if (c.opaque) {
        // Straight and premultiplied are the same; pixman also blits x8 sources directly.
        std::vector<uint32_t>().swap(c.premultiplied);
        bits = const_cast<uint32_t*>(m_pixels.data());
        fmt = PIXMAN_x8r8g8b8;
    } else {
        const size_t count = static_cast<size_t>(part.width) * static_cast<size_t>(part.height);
        try {
            // A smaller part than before gives its memory back.
            if (c.premultiplied.capacity() > count * 2) std::vector<uint32_t>().swap(c.premultiplied);
            c.premultiplied.resize(count);
        } catch (const std::bad_alloc&) {
            // The image is already dropped, so the next call misses the cache and tries again.
            return nullptr;
        }
        for (int row = 0; row < part.height; ++row) {
            const uint32_t* from = m_pixels.data() + static_cast<size_t>(part.y + row) * m_width + part.x;
            uint32_t* to = c.premultiplied.data() + static_cast<size_t>(row) * part.width;
            for (int col = 0; col < part.width; ++col) to[col] = premultiply(from[col]);
        }
        bits = c.premultiplied.data();
        fmt = PIXMAN_a8r8g8b8;
    }
    const int stride = c.opaque ? m_width : part.width;
    c.image = pixman_image_create_bits(fmt, c.opaque ? m_width : part.width, c.opaque ? m_height : part.height, bits,
                                       stride * 4);
    c.part = c.opaque ? Rectangle(0, 0, m_width, m_height) : part;
    c.version = m_version;
    ++c.builds;
    origin = Point(c.part.x, c.part.y);
    return c.image;
}

uint64_t Bitmap::CompositorBuilds() const { return m_cache ? m_cache->builds : 0; }

}}  // namespace Osp::Graphics
