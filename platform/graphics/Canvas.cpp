/*
 * Draws fills, ellipses, text and bitmaps into the display's frame buffer, a caller's memory, or a
 * buffer of its own in 32-bit or 565 form, partly through pixman and partly through its own pixel
 * loops. A drawing call first runs target(), which rebinds the canvas if the screen buffer moved
 * or changed size. It then passes mark(), which counts ink, adds records and screen damage, and
 * stops the call when only measuring. Only after that are pixels written, cut to the clip except
 * in Clear. 32-bit pixels are stored premultiplied, so colours are converted on the way in and
 * ReadPixels converts them back. Pixman's clip, clip and clipBoxes must describe the same area,
 * which applyClip() sees to.
 */
#include "platform/graphics/Canvas.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/device/FrameBuffer.h"
#include "platform/graphics/PixelKernels.h"
#include "platform/graphics/PixelMath.h"
#include "platform/graphics/internal/BidiLine.h"
#include "platform/graphics/internal/FontImpl.h"
#include "platform/graphics/internal/RotateBlit.h"

namespace Osp { namespace Graphics {

using namespace Osp::Base;

namespace {

Rectangle intersect(const Rectangle& a, const Rectangle& b) { return intersectRects(a, b); }

bool isEmpty(const Rectangle& r) { return isEmptyRect(r); }

// pixman takes a solid colour as premultiplied 16-bit channels. Multiplying by 257 repeats the
// byte, so 0x80 becomes 0x8080 and 255 becomes exactly 65535; a shift by 8 would leave full
// intensity short of the maximum.
pixman_color_t toPixmanColor(uint32_t argb)
{
    const uint32_t p = premultiply(argb);
    pixman_color_t c;
    c.alpha = static_cast<uint16_t>((p >> 24) * 257);
    c.red = static_cast<uint16_t>(((p >> 16) & 0xFF) * 257);
    c.green = static_cast<uint16_t>(((p >> 8) & 0xFF) * 257);
    c.blue = static_cast<uint16_t>((p & 0xFF) * 257);
    return c;
}

// Longest side for a canvas that owns its buffer and for a region given to ReadPixels;
// ConstructView does not test against it.
constexpr int MAX_SIDE = 16384;

// Keys of ink records: a tag in the top bits keeps colours, bitmaps and texts apart.
InkRecord solidInk(uint32_t argb)
{
    InkRecord r;
    // No offset is set: a solid colour looks the same wherever it lands, so the colour and the
    // rectangle that mark() fills in describe it fully.
    r.key = (1ull << 62) | argb;
    return r;
}

// Names a bitmap by its address, which stays the same when its pixels change, so the version goes
// in as well. The offset turns a canvas position into a bitmap position: drawn at (10, 20) from
// source (0, 0) it is (-10, -20), and canvas pixel (15, 25) shows bitmap pixel (5, 5).
InkRecord bitmapInk(const Bitmap& bitmap, const Rectangle& dest, const Rectangle& src)
{
    InkRecord r;
    r.key = (2ull << 62) ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bitmap));
    r.version = bitmap.Version();
    r.offsetX = src.x - dest.x;
    r.offsetY = src.y - dest.y;
    return r;
}

// FNV-1a over what decides a text's pixels; placed where it was drawn.
InkRecord textInk(const char16_t* s, int n, const void* face, int size, uint32_t colour, const Point& at)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // Whole UTF-16 units are hashed, in the order they are drawn, since DrawText passes the line
    // after any right-to-left reordering.
    for (int i = 0; i < n; ++i) mix(s[i]);
    mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(face)));
    mix(static_cast<uint64_t>(size));
    mix(colour);
    InkRecord r;
    // The shift clears the two top bits for the tag. The position is left out of the hash, so the
    // same text drawn elsewhere keeps its key and differs only in its offset.
    r.key = (3ull << 62) | (h >> 2) | 1;
    r.offsetX = -at.x;
    r.offsetY = -at.y;
    return r;
}

}  // namespace

// Everything a constructed canvas holds. Canvas has no Impl until a Construct call succeeds, which
// is why the public methods test m_impl first.
struct Canvas::Impl {
    // VIEW and the two OWN kinds keep the same bits for life; for SCREEN, target() compares them
    // with the frame buffer on each use.
    enum Kind { UNSET, SCREEN, VIEW, OWN_32, OWN_565 };
    Kind kind = UNSET;
    std::vector<uint32_t> own32;
    std::vector<uint16_t> own565;
    // First pixel of the target: inside own32 or own565, the frame buffer, or the caller's memory.
    // The destructor does not free it.
    void* bits = nullptr;
    int width = 0, height = 0, stride = 0;  // stride in bytes
    pixman_format_code_t format = PIXMAN_a8r8g8b8;
    // pixman's wrapper round bits. It holds the address, size and stride it was made with, so a
    // change to one of them needs makeDest() again.
    pixman_image_t* dest = nullptr;
    // Kept inside the bounds by the code that sets it. The pixel loops rely on that, as they
    // compute addresses from clipped rectangles without a further check.
    Rectangle clip;          // one rectangle, or the extents of the clip region
    DirtyRegion clipRegion;  // used when regionClip is set
    // The region as boxes that never overlap, for our own pixel loops: a
    // blend drawn twice where two rectangles overlap would darken there.
    std::vector<Rectangle> clipBoxes;
    bool regionClip = false;
    bool locked = false;
    bool measuring = false;
    bool drawn = false;  // anything drawn since construction
    Rectangle ink;
    // The caller's list, not owned: it must outlive its use here or be taken away by setting null.
    std::vector<InkRecord>* records = nullptr;

    std::unique_ptr<Font> font;
    Color fg = Color(0xFF000000u);
    Color bg = Color(0xFFFFFFFFu);

    // A few solid sources by colour, so fills and text allocate nothing per draw.
    struct Solid {
        // An unused slot also holds colour 0, so a match needs image to be set as well.
        uint32_t argb = 0;
        pixman_image_t* image = nullptr;
        uint64_t used = 0;
    };
    Solid solids[8];
    uint64_t useTick = 0;

    // Kept between calls so that its storage is reused; DrawText clears it before filling it.
    std::vector<pixman_glyph_t> glyphs;
    RotateScratch rotate;

    ~Impl()
    {
        if (dest) pixman_image_unref(dest);
        for (Solid& s : solids)
            if (s.image) pixman_image_unref(s.image);
    }

    Rectangle bounds() const { return Rectangle(0, 0, width, height); }

    // Rewraps bits after the address or size changed. A new pixman image starts without a clip, so
    // the clip is cut to the new bounds and applied again; without this, pixman's drawing would
    // ignore it.
    bool makeDest()
    {
        if (dest) pixman_image_unref(dest);
        dest = pixman_image_create_bits(format, width, height, static_cast<uint32_t*>(bits), stride);
        if (!dest) return false;
        clip = intersect(clip, bounds());
        applyClip();
        return true;
    }

    // Brings pixman's clip, and for a region also clipBoxes, in line with clip, clipRegion and
    // regionClip. It must run after each change to these or to dest.
    void applyClip()
    {
        if (!dest) return;
        if (regionClip) {
            // pixman boxes hold their right and bottom edges, just outside the box, instead of a
            // size: x 10 with width 5 becomes x1 10, x2 15.
            std::vector<pixman_box32_t> boxes;
            for (const Rectangle& r : clipRegion)
                boxes.push_back(pixman_box32_t{r.x, r.y, r.x + r.width, r.y + r.height});
            pixman_region32_t region;
            pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
            pixman_image_set_clip_region32(dest, &region);
            int count = 0;
            // pixman has by now turned the rectangles into boxes that do not overlap. They must be
            // copied before the region is freed below, as parts points into it; the image keeps
            // its own copy of the region.
            const pixman_box32_t* parts = pixman_region32_rectangles(&region, &count);
            clipBoxes.clear();
            for (int i = 0; i < count; ++i)
                clipBoxes.emplace_back(parts[i].x1, parts[i].y1, parts[i].x2 - parts[i].x1, parts[i].y2 - parts[i].y1);
            pixman_region32_fini(&region);
            return;
        }
        // A clip that covers the whole canvas is taken off, so that pixman has none to apply.
        if (clip.x == 0 && clip.y == 0 && clip.width == width && clip.height == height) {
            pixman_image_set_clip_region32(dest, nullptr);
            return;
        }
        pixman_region32_t r;
        // The sizes become unsigned here, so a negative one would turn into a huge width without
        // the max.
        pixman_region32_init_rect(&r, clip.x, clip.y, static_cast<unsigned>(std::max(0, clip.width)),
                                  static_cast<unsigned>(std::max(0, clip.height)));
        pixman_image_set_clip_region32(dest, &r);
        pixman_region32_fini(&r);
    }

    // The screen buffer can be resized or reallocated behind our back.
    bool target()
    {
        // Only the screen can move. If just the address changed, the caller's clip still fits and
        // is kept; if the size changed, a rectangle or region for the old size means nothing and
        // the clip falls back to the whole canvas.
        if (kind == SCREEN) {
            Device::FrameBuffer& fb = Device::screenBuffer();
            if (!dest || bits != fb.data() || width != fb.width || height != fb.height) {
                const bool resized = width != fb.width || height != fb.height;
                bits = fb.data();
                width = fb.width;
                height = fb.height;
                stride = fb.width * 4;
                if (resized) {
                    clip = bounds();
                    regionClip = false;
                }
                return makeDest();
            }
        }
        return dest != nullptr;
    }

    // Finds the colour among eight cached sources or replaces the one unused for longest. Unused
    // slots have used 0 and so are taken first. The cache owns the image: callers must not release
    // it, and must expect null if pixman could not make one.
    pixman_image_t* solid(uint32_t argb)
    {
        ++useTick;
        Solid* oldest = &solids[0];
        for (Solid& s : solids) {
            if (s.image && s.argb == argb) {
                s.used = useTick;
                return s.image;
            }
            // The search for the oldest slot runs along with the search for a match, so a miss
            // needs no second pass. Ticks start at 1, so a filled slot never ties with an unused
            // one.
            if (s.used < oldest->used) oldest = &s;
        }
        if (oldest->image) pixman_image_unref(oldest->image);
        const pixman_color_t c = toPixmanColor(argb);
        oldest->image = pixman_image_create_solid_fill(&c);
        oldest->argb = argb;
        oldest->used = useTick;
        return oldest->image;
    }

    // Counts a drawing's destination as ink and, on the screen, as damage to
    // present; false when measuring, so the caller draws nothing.
    bool mark(const Rectangle& wanted, bool clipped = true, const InkRecord& what = InkRecord())
    {
        // Ink and records are cut to the canvas but not to the clip: they tell what the drawing
        // covers, whatever part of it the clip lets through. Damage below is cut to the clip,
        // because only those pixels change.
        const Rectangle b = intersect(wanted, bounds());
        ink = unionRects(ink, b);
        if (records && !isEmpty(b)) {
            records->push_back(what);
            records->back().rect = b;
        }
        // Comes after the ink and records, which measuring is there to collect, and before drawn,
        // the last writer and the damage, which must not change when no pixel does.
        if (measuring) return false;
        drawn = true;
        if (kind == SCREEN && !isEmpty(b)) {
            Device::FrameBuffer& fb = Device::screenBuffer();
            // IsContentLost() compares this with its own Impl, so a draw by another canvas that
            // touches the screen makes this one report its content lost.
            fb.lastWriter = this;
            // With a clip region each rectangle is added apart, so that the space between them is
            // not presented. An unclipped call, as Clear makes, damages its full rectangle even
            // when a region is set.
            if (!clipped || !regionClip) fb.damage.add(clipped ? intersect(b, clip) : b);
            else
                for (const Rectangle& r : clipRegion) fb.damage.add(intersect(b, r));
        }
        return true;
    }

    // Writes a premultiplied colour into r (inside the bounds), no blending;
    // pixman's fill ignores clip regions, so the region is applied here.
    void fillRaw(const Rectangle& r, uint32_t premultiplied)
    {
        forEachClipped(r, [&](const Rectangle& part) { fillRawRect(part, premultiplied); });
    }

    // Calls draw for each non-empty part of r inside the clip: our own pixel
    // loops must honour a clip region just as the compositor does.
    template <typename Draw> void forEachClipped(const Rectangle& r, Draw draw) const
    {
        if (!regionClip) {
            // The parts handed to draw lie inside the canvas because the clip does. Without a
            // region there is at most one part; with one, the boxes never overlap, so no pixel is
            // visited twice.
            const Rectangle part = intersect(r, clip);
            if (!isEmpty(part)) draw(part);
            return;
        }
        for (const Rectangle& c : clipBoxes) {
            const Rectangle part = intersect(r, c);
            if (!isEmpty(part)) draw(part);
        }
    }

    // Applies no clip at all, so the caller must have cut r to the bounds. Clear relies on this to
    // reach pixels outside the clip.
    void fillRawRect(const Rectangle& r, uint32_t premultiplied)
    {
        if (isEmpty(r)) return;
        const int bpp = format == PIXMAN_r5g6b5 ? 16 : 32;
        const uint32_t filler = bpp == 16 ? pack565(premultiplied) : premultiplied;
        // pixman_fill counts the stride in 32-bit words for 16-bit pixels too, which is why
        // construct() pads 565 rows to a multiple of four bytes.
        pixman_fill(static_cast<uint32_t*>(bits), stride / 4, bpp, r.x, r.y, r.width, r.height, filler);
    }

    // The text of a font without a face, drawn as boxes.
    result drawBoxGlyphs(const Font::Impl& f, const Point& topLeft, const char16_t* s, int n, uint32_t colour);

    // A glyph's coverage at (x, y) with a premultiplied colour, cut to the
    // clip: the compositor's OVER of a solid colour through an 8-bit mask,
    // rounded as it rounds (so the pixels are the ones it would give), but
    // without its per-call setup, which costs more than a small glyph.
    void coverGlyph(int x, int y, const FontFace::Coverage& g, uint32_t src)
    {
        // The mask has g.width bytes a row, and the cut rows and columns are skipped by the
        // offset: a glyph at x -3 clipped at 0 starts at mask column 3. bits is stepped in 32-bit
        // pixels, so this is for a 32-bit target only.
        forEachClipped(Rectangle(x, y, g.width, g.height), [&](const Rectangle& r) {
            pixelkernels::active().coverGlyph(
                static_cast<uint32_t*>(bits) + static_cast<size_t>(r.y) * (stride / 4) + r.x,
                static_cast<size_t>(stride / 4), g.bytes.data() + static_cast<size_t>(r.y - y) * g.width + (r.x - x),
                static_cast<size_t>(g.width), static_cast<size_t>(r.width), static_cast<size_t>(r.height), src);
        });
    }

    // Colour OVER the rectangle, cut to the clip.
    void blend(const Rectangle& rect, uint32_t argb)
    {
        // Fills, ellipse rows and box glyphs all come through here. A fully transparent colour
        // leaves before mark(), so it counts as neither ink nor damage.
        const uint32_t a = argb >> 24;
        if (a == 0) return;
        if (!mark(rect, true, solidInk(argb))) return;
        const Rectangle r = intersect(rect, clip);
        if (isEmpty(r)) return;
        // With alpha 255 the premultiplied colour equals the plain one and OVER would just replace
        // the pixel, so a plain fill gives the same result. fillRaw applies the region itself; in
        // the blend below pixman does so through the clip set on dest.
        if (a == 255) {
            fillRaw(r, argb);
            return;
        }
        if (pixman_image_t* s = solid(argb))
            pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, dest, 0, 0, 0, 0, r.x, r.y, r.width, r.height);
    }

    // Allocates a zeroed buffer, which in 32-bit form is transparent black. Sizes of zero, below
    // zero or above MAX_SIDE are refused before any memory is asked for.
    result construct(Kind k, int w, int h)
    {
        if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE) return E_INVALID_ARG;
        try {
            if (k == OWN_32) {
                own32.assign(static_cast<size_t>(w) * h, 0u);
                bits = own32.data();
                stride = w * 4;
                format = PIXMAN_a8r8g8b8;
            } else {
                // Rounds an odd width up by one pixel: a width of 5 gives 6 pixels, 12 bytes or
                // three 32-bit words a row. The extra pixel lies outside the bounds.
                const int rowWords = (w + 1) & ~1;  // rows on 4-byte boundaries
                own565.assign(static_cast<size_t>(rowWords) * h, 0);
                bits = own565.data();
                stride = rowWords * 2;
                format = PIXMAN_r5g6b5;
            }
        } catch (const std::bad_alloc&) {
            return E_OUT_OF_MEMORY;
        }
        // Set only once the buffer exists; makeDest() then needs the size, stride and format above
        // to be in place.
        kind = k;
        width = w;
        height = h;
        clip = bounds();
        return makeDest() ? E_SUCCESS : E_OUT_OF_MEMORY;
    }
};

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

result Canvas::Construct()
{
    // A canvas is constructed once. In each Construct, m_impl is set as the last step, so a failed
    // attempt leaves the canvas unconstructed and it can be tried again.
    if (m_impl) return E_INVALID_STATE;
    auto impl = std::make_unique<Impl>();
    impl->kind = Impl::SCREEN;
    if (!impl->target()) return E_OUT_OF_MEMORY;
    impl->clip = impl->bounds();
    impl->applyClip();
    m_impl = std::move(impl);
    return E_SUCCESS;
}

result Canvas::Construct(const Rectangle& rect) { return Construct(rect, PIXEL_FORMAT_ARGB8888); }

result Canvas::Construct(const Rectangle& rect, PixelFormat format)
{
    if (m_impl) return E_INVALID_STATE;
    auto impl = std::make_unique<Impl>();
    // Only the size of rect counts; its position is ignored and the canvas starts at (0, 0). A
    // format other than RGB565 gives a 32-bit buffer.
    result r = impl->construct(format == PIXEL_FORMAT_RGB565 ? Impl::OWN_565 : Impl::OWN_32, rect.width, rect.height);
    if (IsFailed(r)) return r;
    m_impl = std::move(impl);
    return E_SUCCESS;
}

// Draws straight into the caller's pixels, which are treated as premultiplied ARGB and must
// outlive the canvas. The pitch is given in pixels and kept in bytes, and may exceed the width, so
// a view can cover part of a larger image.
result Canvas::ConstructView(uint32_t* pixels, int width, int height, int pitchPixels)
{
    if (m_impl) return E_INVALID_STATE;
    if (!pixels || width <= 0 || height <= 0 || pitchPixels < width) return E_INVALID_ARG;
    auto impl = std::make_unique<Impl>();
    impl->kind = Impl::VIEW;
    impl->bits = pixels;
    impl->width = width;
    impl->height = height;
    impl->stride = pitchPixels * 4;
    impl->clip = impl->bounds();
    if (!impl->makeDest()) return E_OUT_OF_MEMORY;
    m_impl = std::move(impl);
    return E_SUCCESS;
}

Rectangle Canvas::GetBounds() const
{
    // target() comes first so that a screen canvas reports the present size of the display, not
    // the one from its last draw.
    if (!m_impl) return Rectangle();
    m_impl->target();
    return m_impl->bounds();
}

Rectangle Canvas::GetClipBounds() const
{
    if (!m_impl) return Rectangle();
    m_impl->target();
    return m_impl->clip;
}

// Replaces a clip region as well as a clip rectangle. A rectangle wholly off the canvas is
// accepted and lets nothing be drawn; only a negative size is an error.
result Canvas::SetClipBounds(const Rectangle& rect)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    if (rect.width < 0 || rect.height < 0) return E_INVALID_ARG;
    m_impl->clip = intersect(rect, m_impl->bounds());
    m_impl->regionClip = false;
    m_impl->applyClip();
    return E_SUCCESS;
}

result Canvas::SetClipRegion(const DirtyRegion& region)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    Impl& c = *m_impl;
    c.clipRegion = region;
    c.clipRegion.clipTo(c.bounds());
    c.regionClip = true;
    // Code that needs a single rectangle uses the extents as a first cut. They may cover pixels
    // outside the region, so the finer cut is left to pixman or forEachClipped.
    c.clip = c.clipRegion.extents();
    c.applyClip();
    return E_SUCCESS;
}

void Canvas::SetMeasureOnly(bool on)
{
    if (m_impl) m_impl->measuring = on;
}

void Canvas::SetInkRecords(std::vector<InkRecord>* records)
{
    if (m_impl) m_impl->records = records;
}

Rectangle Canvas::TakeInkBounds()
{
    // Reading starts a new count: the next call reports only what was drawn or measured after this
    // one.
    if (!m_impl) return Rectangle();
    const Rectangle r = m_impl->ink;
    m_impl->ink = Rectangle();
    return r;
}

bool Canvas::IsContentLost() const
{
    if (!m_impl) return false;
    // A canvas off the screen counts as lost until something was drawn on it. A screen canvas
    // counts as lost until it is the last one to have drawn there, so also before its first draw.
    if (m_impl->kind != Impl::SCREEN) return !m_impl->drawn;
    m_impl->target();
    return Device::screenBuffer().lastWriter != m_impl.get();
}

result Canvas::SetFont(const Font& font)
{
    if (!m_impl) return E_INVALID_STATE;
    // Painters set the same font again and again; the copy is kept then.
    const Font::Impl* wanted = font.GetImpl();
    // Style, size, test metrics and face are compared; if all four match, the held copy would draw
    // the same and no clone is made.
    const Font::Impl* held = m_impl->font ? m_impl->font->GetImpl() : nullptr;
    if (wanted && held && wanted->style == held->style && wanted->size == held->size &&
        wanted->testMetrics == held->testMetrics && wanted->face == held->face)
        return E_SUCCESS;
    // A private copy, so the caller may change or delete its own font afterwards.
    Font* copy = font.CloneN();
    if (!copy) return E_INVALID_ARG;
    m_impl->font.reset(copy);
    return E_SUCCESS;
}

Font* Canvas::GetFontN() const
{
    if (!m_impl || !m_impl->font) return nullptr;
    // A new copy on each call, which the caller owns; null when no font was set.
    return m_impl->font->CloneN();
}

void Canvas::SetForegroundColor(const Color& c)
{
    if (m_impl) m_impl->fg = c;
}

Color Canvas::GetForegroundColor() const { return m_impl ? m_impl->fg : Color(); }

void Canvas::SetBackgroundColor(const Color& c)
{
    if (m_impl) m_impl->bg = c;
}

Color Canvas::GetBackgroundColor() const { return m_impl ? m_impl->bg : Color(); }

result Canvas::Clear()
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    // Clearing ignores the clip.
    if (!m_impl->mark(m_impl->bounds(), false)) return E_SUCCESS;
    // fillRawRect writes the colour without blending, so a half-transparent background replaces
    // the old pixels instead of tinting them.
    m_impl->fillRawRect(m_impl->bounds(), premultiply(m_impl->bg.GetRGB32()));
    return E_SUCCESS;
}

result Canvas::Clear(const Rectangle& rect)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    if (!m_impl->mark(rect, false)) return E_SUCCESS;
    // Cut to the bounds here because fillRawRect does no cutting of its own.
    m_impl->fillRawRect(intersect(rect, m_impl->bounds()), premultiply(m_impl->bg.GetRGB32()));
    return E_SUCCESS;
}

result Canvas::FillRectangle(const Color& c, const Rectangle& rect)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    m_impl->blend(rect, c.GetRGB32());
    return E_SUCCESS;
}

result Canvas::FillEllipse(const Color& c, const Rectangle& rect)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    if (rect.width <= 0 || rect.height <= 0) return E_SUCCESS;
    // One span per row: the row centre's chord of the inscribed ellipse.
    const double rx = rect.width / 2.0, ry = rect.height / 2.0;
    const double cx = rect.x + rx;
    for (int row = 0; row < rect.height; ++row) {
        // For a 4 x 4 box at x 0, row 0 has dy -0.75 and half 1.32, giving columns 1 to 2; row 1
        // has dy -0.25 and half 1.94, giving columns 0 to 3. The max keeps rounding from handing
        // sqrt a negative number.
        const double dy = (row + 0.5 - ry) / ry;
        const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        const int x0 = static_cast<int>(std::lround(cx - half));
        const int x1 = static_cast<int>(std::lround(cx + half));
        // The rows do not overlap, so a translucent colour is blended once per pixel. Each row
        // passes mark() by itself and adds its own ink record.
        if (x1 > x0) m_impl->blend(Rectangle(x0, rect.y + row, x1 - x0, 1), c.GetRGB32());
    }
    return E_SUCCESS;
}

// The fixed-metrics font (tests, and the fallback when no face exists): a box
// per visible character, one column short of the advance so that neighbours
// stay apart.
result Canvas::Impl::drawBoxGlyphs(const Font::Impl& f, const Point& topLeft, const char16_t* s, int n, uint32_t colour)
{
    const int adv = f.advanceFixed();
    // An advance of 8 gives boxes 7 wide; an advance of 1 keeps its full width, as one column less
    // would leave nothing to see.
    const int boxW = adv >= 2 ? adv - 1 : adv;
    int x = topLeft.x;
    for (int i = 0; i < n;) {
        // nextCodePoint moves i on, so a surrogate pair makes one box, not two. Spaces and control
        // characters draw nothing but still take up their advance.
        if (nextCodePoint(s, n, i) > 0x20) blend(Rectangle(x, topLeft.y, boxW, f.size), colour);
        x += adv;
    }
    return E_SUCCESS;
}

result Canvas::DrawText(const Point& topLeft, const String& text) { return DrawText(topLeft, text, text.GetLength()); }

result Canvas::DrawText(const Point& topLeft, const String& text, int length)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    if (!m_impl->font || !m_impl->font->GetImpl()) return E_INVALID_STATE;
    Impl& c = *m_impl;
    const Font::Impl& f = *c.font->GetImpl();
    // The length counts UTF-16 units. One that is negative or past the end of the text is cut to
    // fit instead of refused.
    int n = std::clamp(length, 0, text.GetLength());
    const char16_t* s = text.GetPointer();
    const uint32_t colour = c.fg.GetRGB32();
    if ((colour >> 24) == 0 || n == 0) return E_SUCCESS;
    // A right-to-left line is drawn in the order it reads, left to right on screen.
    std::u16string visual;
    if (visualLine(s, n, visual)) {
        s = visual.data();
        n = static_cast<int>(visual.size());
        // Reordering also drops invisible marks, so a line made up only of them ends here. visual
        // is declared outside the if because s points into it from now on.
        if (n == 0) return E_SUCCESS;
    }

    // Must come before the first use of f.face, since the fixed-metrics font also stands in when
    // there is no face.
    if (f.fixed()) return c.drawBoxGlyphs(f, topLeft, s, n, colour);

    int pen = topLeft.x;
    // topLeft is the top of the line while glyphs hang from the baseline: with y 10 and ascent 12
    // the baseline is 22, and a glyph whose top is 9 starts at row 13.
    const int baseline = topLeft.y + f.face->ascent();
    if (c.format == PIXMAN_a8r8g8b8) {
        const uint32_t src = premultiply(colour);
        // A line drawn before is one blend of its merged glyphs, over the same box.
        if (const FontFace::Coverage* line = f.face->lineCoverage(s, n)) {
            const Rectangle box(pen + line->left, baseline - line->top, line->width, line->height);
            if (c.mark(box, true, textInk(s, n, f.face, f.size, colour, topLeft)))
                c.coverGlyph(box.x, box.y, *line, src);
            return E_SUCCESS;
        }
        // Two walks over the glyphs: the ink is counted (and may stop the
        // drawing when only measuring) before any pixel is written.
        Rectangle extents;
        // This walk moves its own x and leaves pen at the start for the second walk. Both must
        // advance alike, or the marked box would not match the pixels drawn.
        for (int i = 0, x = pen; i < n;) {
            const FontFace::Glyph g = f.face->glyph(nextCodePoint(s, n, i));
            if (const FontFace::Coverage* cov = f.face->coverage(g))
                extents = unionRects(extents, Rectangle(x + cov->left, baseline - cov->top, cov->width, cov->height));
            x += g.advance;
        }
        // Marking the joined box once gives the whole line one record. A line with no coverage,
        // such as one of spaces, is not marked at all.
        if (isEmpty(extents) || !c.mark(extents, true, textInk(s, n, f.face, f.size, colour, topLeft)))
            return E_SUCCESS;
        for (int i = 0; i < n;) {
            const FontFace::Glyph g = f.face->glyph(nextCodePoint(s, n, i));
            if (const FontFace::Coverage* cov = f.face->coverage(g))
                c.coverGlyph(pen + cov->left, baseline - cov->top, *cov, src);
            pen += g.advance;
        }
        return E_SUCCESS;
    }
    pixman_glyph_cache_t* cache = FontFace::glyphCache();
    // While the cache is frozen, the glyph pointers gathered below stay valid. The thaw at the end
    // must pair with it, so nothing between the two may return early.
    pixman_glyph_cache_freeze(cache);
    c.glyphs.clear();
    for (int i = 0; i < n;) {
        const FontFace::Glyph g = f.face->glyph(nextCodePoint(s, n, i));
        if (const void* pg = f.face->cachedGlyph(g)) c.glyphs.push_back(pixman_glyph_t{pen, baseline, pg});
        pen += g.advance;
    }
    if (!c.glyphs.empty()) {
        pixman_box32_t e;
        pixman_glyph_get_extents(cache, static_cast<int>(c.glyphs.size()), c.glyphs.data(), &e);
        const InkRecord what = textInk(s, n, f.face, f.size, colour, topLeft);
        // Clearing the list skips the drawing when only measuring, yet still lets the code run on
        // to the thaw.
        if (!c.mark(Rectangle(e.x1, e.y1, e.x2 - e.x1, e.y2 - e.y1), true, what)) c.glyphs.clear();
    }
    if (!c.glyphs.empty()) {
        if (pixman_image_t* src = c.solid(colour))
            pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, src, c.dest, 0, 0, 0, 0, cache,
                                            static_cast<int>(c.glyphs.size()), c.glyphs.data());
    }
    pixman_glyph_cache_thaw(cache);
    return E_SUCCESS;
}

result Canvas::DrawBitmap(const Point& topLeft, const Bitmap& bitmap)
{
    return DrawBitmap(Rectangle(topLeft.x, topLeft.y, bitmap.GetWidth(), bitmap.GetHeight()), bitmap,
                      Rectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight()));
}

result Canvas::DrawBitmap(const Rectangle& destRect, const Bitmap& bitmap, const Rectangle& srcRect)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return E_INVALID_ARG;
    if (destRect.width <= 0 || destRect.height <= 0 || srcRect.width <= 0 || srcRect.height <= 0) return E_SUCCESS;
    Impl& c = *m_impl;

    if (destRect.width == srcRect.width && destRect.height == srcRect.height) {
        // Same size: cut the source to the bitmap, then the destination to the clip.
        const Rectangle s = intersect(srcRect, Rectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight()));
        // Moves the destination by as much as was cut from the source: source x -2, width 10,
        // drawn at x 50 becomes source x 0, width 8, at x 52. Source minus destination is -52
        // either way, so the ink record can use the uncut rectangles.
        const Rectangle d0(destRect.x + (s.x - srcRect.x), destRect.y + (s.y - srcRect.y), s.width, s.height);
        if (!c.mark(d0, true, bitmapInk(bitmap, destRect, srcRect))) return E_SUCCESS;
        // Only the part that can land on this canvas is asked for: an image
        // far larger than the screen is never premultiplied whole.
        const Rectangle shown = intersect(d0, c.bounds());
        if (isEmpty(shown)) return E_SUCCESS;
        Point origin;
        // The image may hold only part of the bitmap, with origin naming the bitmap pixel at its
        // corner. The part asked for covers the whole canvas, not just the clip, so every clipped
        // part below lies inside it.
        auto* img = static_cast<pixman_image_t*>(bitmap.CompositorImage(
            Rectangle(s.x + (shown.x - d0.x), s.y + (shown.y - d0.y), shown.width, shown.height), origin));
        if (!img) return E_OUT_OF_MEMORY;
        if (c.format == PIXMAN_a8r8g8b8) {
            // Our own loops, the compositor's pixels: an opaque image is copied,
            // any other blended by the kernel, without the per-call setup.
            const bool opaque = pixman_image_get_format(img) == PIXMAN_x8r8g8b8;
            const size_t fromStride = static_cast<size_t>(pixman_image_get_stride(img) / 4);
            const size_t toStride = static_cast<size_t>(c.stride / 4);
            c.forEachClipped(d0, [&](const Rectangle& d) {
                // Canvas position to bitmap position, then to image position. With s.x 0, d0.x
                // -500 and origin.x 480, canvas column 0 shows bitmap column 500, which is image
                // column 20.
                const int sx = s.x + (d.x - d0.x) - origin.x, sy = s.y + (d.y - d0.y) - origin.y;
                const auto* from = pixman_image_get_data(img) + static_cast<size_t>(sy) * fromStride + sx;
                uint32_t* to = static_cast<uint32_t*>(c.bits) + static_cast<size_t>(d.y) * toStride + d.x;
                if (opaque) {
                    for (int row = 0; row < d.height; ++row)
                        std::memcpy(to + row * toStride, from + row * fromStride, static_cast<size_t>(d.width) * 4);
                } else {
                    pixelkernels::active().overImage(to, toStride, from, fromStride, static_cast<size_t>(d.width),
                                                     static_cast<size_t>(d.height));
                }
            });
            return E_SUCCESS;
        }
        // A 565 target goes through pixman, which converts the pixels. The clip rectangle is the
        // first cut and the clip on dest applies a region.
        const Rectangle d = intersect(d0, c.clip);
        if (isEmpty(d)) return E_SUCCESS;
        const int sx = s.x + (d.x - d0.x) - origin.x, sy = s.y + (d.y - d0.y) - origin.y;
        pixman_image_composite32(PIXMAN_OP_OVER, img, nullptr, c.dest, sx, sy, 0, 0, d.x, d.y, d.width, d.height);
        return E_SUCCESS;
    }

    // Scaled: nearest neighbour through a transform set just for this call.
    auto* img = static_cast<pixman_image_t*>(bitmap.CompositorImage());
    if (!img) return E_OUT_OF_MEMORY;
    // Marked only once the image is there, so a failure leaves no ink or damage. The record does
    // not go through bitmapInk, whose plain offset could not describe a scaled draw.
    if (!c.mark(destRect)) return E_SUCCESS;
    const Rectangle d = intersect(destRect, c.clip);
    if (isEmpty(d)) return E_SUCCESS;
    pixman_transform_t t;
    // pixman's transform leads from destination to source, so these are source pixels per
    // destination pixel. A source 100 wide drawn 50 wide gives 2, and destination column 10 reads
    // source column srcRect.x + 20.
    const double kx = static_cast<double>(srcRect.width) / destRect.width;
    const double ky = static_cast<double>(srcRect.height) / destRect.height;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(kx);
    t.matrix[1][1] = pixman_double_to_fixed(ky);
    t.matrix[0][2] = pixman_double_to_fixed(srcRect.x);
    t.matrix[1][2] = pixman_double_to_fixed(srcRect.y);
    pixman_image_set_transform(img, &t);
    pixman_image_set_filter(img, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The source position is counted from the corner of destRect, so a clipped draw samples the
    // same pixels as a full one. Source positions beyond the bitmap read as transparent and leave
    // the canvas as it was.
    pixman_image_composite32(PIXMAN_OP_OVER, img, nullptr, c.dest, d.x - destRect.x, d.y - destRect.y, 0, 0, d.x, d.y,
                             d.width, d.height);
    // The image belongs to the bitmap and is kept for later draws, which would come out scaled too
    // if the transform stayed on it.
    pixman_image_set_transform(img, nullptr);
    return E_SUCCESS;
}

result Canvas::DrawBitmap(const Point& point, const Bitmap& bitmap, const Point& pivot, int degrees)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    auto* img = static_cast<pixman_image_t*>(bitmap.CompositorImage());
    if (!img) return E_INVALID_ARG;
    Impl& c = *m_impl;
    // Brings the angle into 0 to 359, also for negative input, where % gives a negative remainder:
    // -90 becomes 270 and 450 becomes 90.
    const int turn = ((degrees % 360) + 360) % 360;
    // Without a turn this is a plain draw, with the bitmap's pivot pixel landing on point.
    if (turn == 0) return DrawBitmap(Point(point.x - pivot.x, point.y - pivot.y), bitmap);

    // The turned image's box is not worked out ahead: its ink is the whole canvas.
    if (!c.mark(c.bounds())) return E_SUCCESS;
    RotateSource src;
    src.pixels = pixman_image_get_data(img);
    src.width = pixman_image_get_width(img);
    src.height = pixman_image_get_height(img);
    // pixman gives the stride in bytes; here it is wanted in pixels.
    src.stride = pixman_image_get_stride(img) / 4;
    src.opaque = pixman_image_get_format(img) == PIXMAN_x8r8g8b8;
    Rectangle box;
    // Only the part inside the clip rectangle is rendered, and box returns where it goes on the
    // canvas. With a clip region that rectangle is just the extents, and pixman makes the finer
    // cut in the composite below.
    pixman_image_t* scratch = c.rotate.render(src, turn, pivot.x, pivot.y, point.x, point.y, c.clip, box);
    if (!scratch) return E_SUCCESS;  // nothing inside the clip
    pixman_image_composite32(PIXMAN_OP_OVER, scratch, nullptr, c.dest, 0, 0, 0, 0, box.x, box.y, box.width, box.height);
    return E_SUCCESS;
}

result Canvas::Lock(BufferInfo& info, long)
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    Impl& c = *m_impl;
    info.width = c.width;
    info.height = c.height;
    // The pitch is in bytes and can exceed the width times the pixel size, so rows must be stepped
    // by it. The pixels are handed out as stored, which for 32-bit means premultiplied.
    info.pitch = c.stride;
    info.bitsPerPixel = c.format == PIXMAN_r5g6b5 ? 16 : 32;
    info.pixelFormat = c.format == PIXMAN_r5g6b5 ? PIXEL_FORMAT_RGB565 : PIXEL_FORMAT_ARGB8888;
    info.pPixels = c.bits;
    // A flag and not a count: one Unlock ends however many Locks came before it, and a second
    // Unlock fails.
    c.locked = true;
    return E_SUCCESS;
}

result Canvas::Unlock()
{
    if (!m_impl || !m_impl->locked) return E_INVALID_STATE;
    m_impl->locked = false;
    return E_SUCCESS;
}

// Copies nothing: draws go straight into the target, and mark() has already noted the screen
// damage.
result Canvas::Show() { return m_impl ? E_SUCCESS : E_INVALID_STATE; }

result Canvas::ReadPixels(const Rectangle& region, std::vector<uint32_t>& out) const
{
    if (!m_impl || !m_impl->target()) return E_INVALID_STATE;
    if (region.width <= 0 || region.height <= 0 || region.width > MAX_SIDE || region.height > MAX_SIDE)
        return E_INVALID_ARG;
    const Impl& c = *m_impl;
    // Parts of the region outside the canvas read as transparent black.
    out.assign(static_cast<size_t>(region.width) * region.height, 0u);
    const Rectangle r = intersect(region, c.bounds());
    for (int y = r.y; y < r.y + r.height; ++y) {
        // Skips the part of the region left of or above the canvas: with region.x -2, canvas
        // column 0 goes to output column 2 and columns 0 and 1 stay transparent.
        uint32_t* o = out.data() + static_cast<size_t>(y - region.y) * region.width + (r.x - region.x);
        const char* row = static_cast<const char*>(c.bits) + static_cast<ptrdiff_t>(y) * c.stride;
        if (c.format == PIXMAN_r5g6b5) {
            const uint16_t* p = reinterpret_cast<const uint16_t*>(row) + r.x;
            for (int i = 0; i < r.width; ++i) o[i] = expand565(p[i]);
        } else {
            const uint32_t* p = reinterpret_cast<const uint32_t*>(row) + r.x;
            // The output has straight alpha. Premultiplying rounded the channels, so a translucent
            // colour may come back slightly different from the one drawn.
            for (int i = 0; i < r.width; ++i) o[i] = unpremultiply(p[i]);
        }
    }
    return E_SUCCESS;
}

}}  // namespace Osp::Graphics
