#pragma once
// A drawing surface over 32-bit pixels (0xAARRGGBB): either a view on the
// display's frame buffer or an off-screen buffer of its own. Composes with
// pixman; text through FreeType glyphs cached for pixman.

#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/String.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/DirtyRegion.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Types.h"

namespace Osp { namespace Graphics {

// One drawing call as measured: where it lands and what it puts there. Two
// calls with the same key and offset put the same pixels wherever both reach
// (the same bitmap and version at the same source offset, the same colour,
// the same text at the same place); a key of 0 says nothing about the pixels.
struct InkRecord {
    Rectangle rect;
    uint64_t key = 0;
    uint64_t version = 0;
    int offsetX = 0, offsetY = 0;
    bool samePixels(const InkRecord& o) const
    {
        return key != 0 && key == o.key && version == o.version && offsetX == o.offsetX && offsetY == o.offsetY;
    }
};

class Canvas : public Osp::Base::Object {
public:
    Canvas();
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Pixels are kept premultiplied, as the compositor wants them (the frame is
    // opaque once its background is drawn, where both forms agree); ReadPixels
    // gives straight alpha back. Bounds always start at (0, 0).
    result Construct();                       // the whole screen (frame buffer view)
    result Construct(const Rectangle& rect);  // off-screen, rect.width x rect.height, transparent black
    // Off-screen with 16-bit RGB565 pixels (for devices whose profile says 16 bpp).
    result Construct(const Rectangle& rect, PixelFormat format);
    // A view on caller-owned ARGB8888 pixels (the display's frame buffer).
    result ConstructView(uint32_t* pixels, int width, int height, int pitchPixels);

    Rectangle GetBounds() const;
    Rectangle GetClipBounds() const;
    result SetClipBounds(const Rectangle& rect);
    // Clips to the union of the region's rectangles (cut to the bounds); an
    // empty region clips everything away. SetClipBounds returns to one rectangle.
    result SetClipRegion(const DirtyRegion& region);

    // Measuring: drawing calls change nothing but still count their ink, so
    // a caller can learn where a drawing would land before it draws it.
    void SetMeasureOnly(bool on);
    // The box of every pixel the drawing calls since the last take would touch
    // without any clip (cut to the bounds only); then starts afresh.
    Rectangle TakeInkBounds();
    // With a list, every drawing call (measured or drawn) is also appended to
    // it; null stops that. The list is the caller's.
    void SetInkRecords(std::vector<InkRecord>* records);
    // Whether the pixels may not hold this canvas's drawing, so that a partial
    // repaint over them would be wrong: on the screen, when anyone else (another
    // canvas, a resize) drew since this canvas last did; off screen, until the
    // first drawing.
    bool IsContentLost() const;

    result SetFont(const Font& font);  // the canvas keeps its own copy
    Font* GetFontN() const;            // a copy of the current font, or null when none
    void SetForegroundColor(const Color& c);
    Color GetForegroundColor() const;
    void SetBackgroundColor(const Color& c);
    Color GetBackgroundColor() const;

    result Clear();  // the whole canvas to the background colour (replaces, no blend)
    result Clear(const Rectangle& rect);
    result FillRectangle(const Color& c, const Rectangle& rect);  // OVER blend
    result FillEllipse(const Color& c, const Rectangle& rect);
    result DrawText(const Point& topLeft, const Osp::Base::String& text);
    result DrawText(const Point& topLeft, const Osp::Base::String& text, int length);
    result DrawBitmap(const Point& topLeft, const Bitmap& bitmap);
    result DrawBitmap(const Rectangle& dest, const Bitmap& bitmap, const Rectangle& src);
    // Rotated clockwise by degrees (any angle, nearest neighbour) about pivot
    // (in bitmap coordinates), the pivot landing on point.
    result DrawBitmap(const Point& point, const Bitmap& bitmap, const Point& pivot, int degrees);

    // The raw buffer: 32 bpp premultiplied, or 16 bpp RGB565 (pitch padded to
    // 4 bytes for odd widths).
    result Lock(BufferInfo& info, long timeout = -1);
    result Unlock();
    // The form presents the frame after every draw, so Show has nothing left
    // to do; it only reports whether the canvas was constructed.
    result Show();

    // Straight-alpha ARGB8888 copy of a region (for Bitmap::Construct from a canvas).
    result ReadPixels(const Rectangle& region, std::vector<uint32_t>& out) const;

private:
    // The pixels, the clip, and the measuring's ink bounds and records.
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}}  // namespace Osp::Graphics
