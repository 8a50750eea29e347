#include "platform/graphics/Bitmap.h"

#include <pixman.h>

#include <new>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PixelMath.h"

namespace Osp { namespace Graphics {

using namespace Osp::Base;

struct Bitmap::Cache {
    pixman_image_t* image = nullptr;
    std::vector<uint32_t> premultiplied;  // unused while the pixels are opaque
    uint64_t version = 0;
    uint64_t builds = 0;
    ~Cache() { drop(); }
    void drop()
    {
        if (image) pixman_image_unref(image);
        image = nullptr;
    }
};

namespace {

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
    if (m_pixels.empty()) return nullptr;
    if (!m_cache) m_cache = std::make_unique<Cache>();
    Cache& c = *m_cache;
    if (c.image && c.version == m_version) return c.image;

    const size_t n = m_pixels.size();
    bool opaque = true;
    for (size_t i = 0; i < n && opaque; ++i) opaque = (m_pixels[i] >> 24) == 0xFF;

    c.drop();
    uint32_t* bits;
    pixman_format_code_t fmt;
    if (opaque) {
        // Straight and premultiplied are the same; pixman also blits x8 sources directly.
        std::vector<uint32_t>().swap(c.premultiplied);
        bits = const_cast<uint32_t*>(m_pixels.data());
        fmt = PIXMAN_x8r8g8b8;
    } else {
        try {
            c.premultiplied.resize(n);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        for (size_t i = 0; i < n; ++i) c.premultiplied[i] = premultiply(m_pixels[i]);
        bits = c.premultiplied.data();
        fmt = PIXMAN_a8r8g8b8;
    }
    c.image = pixman_image_create_bits(fmt, m_width, m_height, bits, m_width * 4);
    c.version = m_version;
    ++c.builds;
    return c.image;
}

uint64_t Bitmap::CompositorBuilds() const { return m_cache ? m_cache->builds : 0; }

}}  // namespace Osp::Graphics
