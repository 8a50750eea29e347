#pragma once
// The framework's image: a platform ARGB8888 bitmap (0xAARRGGBB words, straight
// alpha) that can be loaded from a file (now or at first use), created empty,
// copied from bitmaps, canvases, camera frames or the screen, saved by file
// ending, and transformed in place or from a source (see the effects below).
//
// States: empty (no bitmap, nothing pending), pending (a deferred load is due)
// and holding (a bitmap is present). Every lock is released before a call
// returns. Not copyable; take() moves the image between pixmaps.

#include <cstdint>

#include "platform/base/ByteBuffer.h"
#include "platform/base/String.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Types.h"

namespace Osp { namespace Media {
class Image;
}}  // namespace Osp::Media
class bWidget;

class bPixmap {
public:
    bPixmap();
    bPixmap(int w, int h);
    ~bPixmap();
    bPixmap(const bPixmap&) = delete;
    bPixmap& operator=(const bPixmap&) = delete;

    // --- lifetime ---
    // Keeps the bitmap (and its pixels) when the size is already w x h.
    bool create(int w, int h, Osp::Graphics::Canvas* canvas = nullptr);
    void destroy();
    // Drops the decoded image of a pixmap loaded from a file; it reloads on next use.
    void free();
    void take(bPixmap& other);

    // --- loading and saving ---
    // The mask image's green channel becomes the alpha channel.
    bool load(const Osp::Base::String& path, const Osp::Base::String& maskPath, bool deferred);
    bool loadDirect(bool force);
    // PNG, GIF or BMP by the path's ending (any case); anything else is JPEG.
    bool save(const Osp::Base::String& path) const;

    // --- state ---
    bool valid();  // carries out a pending load first
    bool validRead() const { return m_bitmap != nullptr; }
    operator Osp::Graphics::Bitmap*() { return ptr(); }
    Osp::Graphics::Bitmap* ptr();  // carries out a pending load first; borrowed
    int width() const { return m_width; }
    int height() const { return m_height; }

    // --- buffer access (timeouts are -1: wait without limit) ---
    uint32_t* lock(long timeout = -1);
    const uint32_t* lockRead(long timeout = -1) const;  // leaves m_info alone
    void unlock() const;
    void bufUpdate();
    int bufX(int x) const;
    int bufY(int y) const;
    int bufSize() const { return m_info.width * m_info.height; }
    unsigned long getPixel(int x, int y);  // 0 outside the image or when empty
    void fill(unsigned long colour);

    // --- copies (all deep) ---
    bool copy(Osp::Graphics::Bitmap* bitmap);
    bool copy(bPixmap& other);
    bool copy(Osp::Graphics::Canvas* canvas);  // RGB565 canvases are widened
    // kind 5: an encoded (JPEG) image; kind 4: a planar YUV 4:2:0 frame of w x h,
    // scaled to outW x outH (below 1: w or h), mirrored or turned clockwise.
    bool copy(Osp::Base::ByteBuffer& data, int kind, int w, int h, int outW, int outH, bool mirror, bool rotate);
    bool copyInto(Osp::Graphics::Bitmap* bitmap, int dx, int dy, int w, int h, int sx, int sy);
    bool crop(int x, int y, int w, int h, bPixmap* source);
    bool grab(bWidget* widget);

    // --- effects (graphics/bPixmapEffects.cpp) ---
    bool mask(unsigned long key, float tolerance);
    void setAlpha(float a);
    void changeOpacity(float f);
    void gray(bPixmap& source);
    bool autoCorrect(double bias);
    // Region rows are counted from the bottom edge; w or h below 0: to the edge.
    bool correct(double gamma, double brightness, double contrast, int x, int y, int w, int h);
    void glow(float radius, float strength, unsigned long colour, bPixmap& source);
    // Quarter turns (angle truncated to a multiple of 90) with optional mirroring.
    bool rotate(int angle, bool mirror, const bPixmap* source);
    // Any angle (degrees, anticlockwise on screen), stretched onto w x h or the
    // overlay's size, with the overlay composed over the turned source.
    bool rotate(int w, int h, float angle, bPixmap& source, bPixmap* overlay);
    bool rotate2(int w, int h, float angle1, bPixmap& source1, float angle2, bPixmap& source2, bPixmap* overlay);
    // quality <= 49 nearest, >= 50 smooth.
    bool scale(float factor, const bPixmap* source, int quality);
    bool scaleUpPart(int x, int y, int w, int h, const bPixmap* source);

    Osp::Base::String m_path;
    Osp::Base::String m_maskPath;
    Osp::Graphics::Bitmap* m_bitmap = nullptr;
    int m_width = 0;  // the logical size, which callers use (0 when empty)
    int m_height = 0;
    bool m_pending = false;
    Osp::Graphics::BufferInfo m_info;

    // The codec every load uses; made by the first default-constructed pixmap.
    static Osp::Media::Image* m_img;
};
