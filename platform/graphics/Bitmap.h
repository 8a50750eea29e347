#pragma once
// A 32-bit ARGB8888 image with straight (not premultiplied) alpha. Drawing keeps
// a premultiplied copy for the compositor, made on first draw and remade only
// after the pixels changed (Unlock after a Lock bumps the version); of a large
// bitmap only the part draws show is copied.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/graphics/Types.h"

namespace Osp { namespace Graphics {

class Canvas;

enum BufferScaling { BUFFER_SCALING_NONE = 0, BUFFER_SCALING_AUTO = 1 };

class Bitmap : public Osp::Base::Object {
public:
    Bitmap();
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Empty w x h bitmap; only ARGB8888 is offered. Pixels start transparent black.
    result Construct(const Dimension& size, PixelFormat format);
    result Construct(const Dimension& size, PixelFormat format, BufferScaling);
    // A copy of a region of a canvas (straight alpha, whatever the canvas holds).
    result Construct(const Canvas& canvas, const Rectangle& region);
    // A copy of a region of the screen (the display's frame buffer).
    result Construct(const Rectangle& screenRegion);
    // Adopts pixels already in ARGB8888 (used by the image codec).
    result Construct(int width, int height, std::vector<uint32_t>&& pixels);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    Dimension GetActualSize() const { return Dimension(m_width, m_height); }  // buffer == logical here
    PixelFormat GetPixelFormat() const { return PIXEL_FORMAT_ARGB8888; }

    result Lock(BufferInfo& info, long timeout = -1);
    result Unlock();

    // Direct access for the platform layer (compositor, codec).
    // Writes through MutablePixels must be done before the bitmap is next drawn
    // (the version is bumped when the pointer is handed out).
    const uint32_t* Pixels() const { return m_pixels.data(); }
    uint32_t* MutablePixels()
    {
        ++m_version;
        return m_pixels.data();
    }
    uint64_t Version() const { return m_version; }
    // Premultiplied pixman image of the current pixels (pixman_image_t*), made
    // on first use and remade only when the version changed; null when empty.
    // A fully opaque bitmap is shown to pixman directly as x8r8g8b8, no copy.
    void* CompositorImage() const;
    // The same for the part of the bitmap a draw can show (needed, cut to the
    // bitmap): image pixel (0, 0) is bitmap pixel origin. A bitmap of more
    // than LARGE_PIXELS that is not opaque gets a premultiplied copy of that
    // part only, kept while later draws stay inside it, so a huge image never
    // costs a second full copy. Null when empty or needed misses the bitmap.
    void* CompositorImage(const Rectangle& needed, Point& origin) const;
    static constexpr long long LARGE_PIXELS = 1024LL * 1024;
    // How often CompositorImage() had to (re)build its image; for tests.
    uint64_t CompositorBuilds() const;

    // Largest bitmap accepted (per side and in total), like the image codec's limits.
    static constexpr int MAX_SIDE = 16384;
    static constexpr long long MAX_PIXELS = 64LL * 1024 * 1024;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
    uint64_t m_version = 0;
    int m_lockCount = 0;
    struct Cache;
    mutable std::unique_ptr<Cache> m_cache;
};

}}  // namespace Osp::Graphics
