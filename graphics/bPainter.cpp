/*
 * Draws shapes, text and bitmaps by forwarding to a platform canvas, and does nothing once there
 * is no canvas. The font pointers kept here shadow what the canvas has been given, so that a
 * drawing state can be read, compared and put back. Box text is measured first and drawn second,
 * and both steps must choose the same font and the same cut for each line. Bitmap calls trim the
 * source and target rectangles together before the canvas sees them.
 */
#include "graphics/bPainter.h"

#include <climits>

#include <memory>

#include "graphics/bFont.h"
#include "platform/base/StringTokenizer.h"

using Osp::Base::String;
using Osp::Graphics::Bitmap;
using Osp::Graphics::Canvas;
using Osp::Graphics::Color;
using Osp::Graphics::Dimension;
using Osp::Graphics::Font;
using Osp::Graphics::Point;
using Osp::Graphics::Rectangle;

bPainter::bPainter(Canvas* canvas, int width, int height)
    : m_canvas(canvas), m_width(width), m_height(height), m_font2(nullptr)
{
    // A canvas passed in keeps its own clip, which is read once here; unclip() and drawPixmap() go
    // on using that copy even if the canvas's clip changes later.
    if (!canvas) {
        m_canvas = new Canvas;
        // A canvas that could not be made would only pretend to draw.
        if (Osp::Base::IsFailed(m_canvas->Construct(Rectangle(0, 0, width, height)))) {
            delete m_canvas;
            m_canvas = nullptr;
        }
        m_clip = Rectangle(0, 0, width, height);
    } else {
        m_clip = canvas->GetClipBounds();
    }
}

bPainter::~bPainter() { delete m_canvas; }

void bPainter::done()
{
    delete m_canvas;
    // Clearing the pointer keeps the destructor from deleting the canvas a second time.
    m_canvas = nullptr;
}

void bPainter::setColor(unsigned long colour)
{
    if (m_canvas) m_canvas->SetForegroundColor(Color(static_cast<uint32_t>(colour), true));
}

void bPainter::fill(int colour)
{
    if (!m_canvas) return;
    m_canvas->SetBackgroundColor(Color(static_cast<uint32_t>(colour), true));
    m_canvas->Clear();
}

void bPainter::fillRect(int x, int y, int w, int h, unsigned long colour)
{
    if (m_canvas) m_canvas->FillRectangle(Color(static_cast<uint32_t>(colour), true), Rectangle(x, y, w, h));
}

void bPainter::fillEllipse(int x, int y, int w, int h, unsigned long colour)
{
    if (m_canvas) m_canvas->FillEllipse(Color(static_cast<uint32_t>(colour), true), Rectangle(x, y, w, h));
}

void bPainter::setFont(bFont& font)
{
    Font* f = font.font();
    // m_font changes only after the canvas has accepted the font; apply() relies on this to detect
    // a failure. The pointer is kept, not a copy.
    if (f && m_canvas && !Osp::Base::IsFailed(m_canvas->SetFont(*f))) m_font = &font;
}

bPainter::State bPainter::state() const
{
    State s;
    s.font = m_font;
    s.font2 = m_font2;
    s.colour = m_canvas ? m_canvas->GetForegroundColor().GetRGB32() : 0;
    return s;
}

bPainter::Saved bPainter::save() const
{
    Saved saved;
    saved.state = state();
    // The font from GetFontN() belongs to the caller, so the saved state owns it.
    if (m_canvas) saved.canvasFont.reset(m_canvas->GetFontN());
    return saved;
}

void bPainter::restore(const Saved& saved)
{
    // The canvas font comes from the saved copy, and the bFont pointers are put back without being
    // dereferenced, because those fonts may be gone by now.
    if (m_canvas && saved.canvasFont) m_canvas->SetFont(*saved.canvasFont);
    m_font = saved.state.font;
    m_font2 = saved.state.font2;
    setColor(saved.state.colour);
}

bool bPainter::apply(const State& s)
{
    // Refused before anything is touched. The second font and the colour are likewise set only
    // after the main font is known to match, so a failed font change leaves both as they were.
    if (!s.font && m_font) return false;
    if (s.font && s.font != m_font) setFont(*s.font);
    if (s.font != m_font) return false;  // the font could not be set
    m_font2 = s.font2;
    if (m_canvas && m_canvas->GetForegroundColor().GetRGB32() != s.colour) setColor(s.colour);
    return true;
}

void bPainter::setMeasureOnly(bool on)
{
    if (m_canvas) m_canvas->SetMeasureOnly(on);
}

void bPainter::recordInk(std::vector<Osp::Graphics::InkRecord>* records)
{
    if (m_canvas) m_canvas->SetInkRecords(records);
}

Rectangle bPainter::takeInk() { return m_canvas ? m_canvas->TakeInkBounds() : Rectangle(); }

void bPainter::clipTo(const Osp::Graphics::DirtyRegion& region)
{
    if (m_canvas) m_canvas->SetClipRegion(region);
}

void bPainter::unclip()
{
    if (m_canvas) m_canvas->SetClipBounds(m_clip);
}

bool bPainter::contentLost() const { return m_canvas && m_canvas->IsContentLost(); }

void bPainter::setFont2(bFont* font) { m_font2 = font; }

void bPainter::drawText(int x, int y, const String& text)
{
    if (m_canvas) m_canvas->DrawText(Point(x, y), text);
}

namespace {

Dimension extent(const Font* font, const String& text)
{
    Dimension d(0, 0);
    if (font) font->GetTextExtent(text, text.GetLength(), d);
    return d;
}

// A line no wider than room: cut after the most characters that fit together
// with an ellipsis (never inside a surrogate pair). A text that scrolled
// instead would repaint ten times a second while nothing else changes; a cut
// line costs nothing once drawn.
String fitted(const Font* font, const String& line, int room)
{
    // Example: ten characters of 10 pixels, an ellipsis of 10 and room for 55. The search tries 5
    // (60, too wide), 2 (30), 3 (40) and 4 (50), and keeps four characters. If not even one fits,
    // lo stays 0 and the ellipsis stands alone.
    if (!font || extent(font, line).width <= room) return line;
    static const String ELLIPSIS(u"\u2026");
    const int dots = extent(font, ELLIPSIS).width;
    int lo = 0, hi = line.GetLength();  // the longest prefix that fits lies in [lo, hi)
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        Dimension d;
        font->GetTextExtent(line, mid, d);
        if (d.width + dots <= room) lo = mid;
        else hi = mid;
    }
    // A prefix ending in the first half of a surrogate pair gives that half up too, since its
    // second half has been cut off.
    if (lo > 0 && line[lo - 1] >= 0xD800 && line[lo - 1] < 0xDC00) --lo;
    while (lo > 0 && line[lo - 1] == u' ') --lo;  // no blank before the dots
    String out = line.Mid(0, lo);
    out.Append(ELLIPSIS);
    return out;
}

// The centre flag wins over the end flag. With 40 pixels to spare the offset is 20 or 40; room is
// negative when the text is larger than the box, so -30 gives -15 or -30 and the text starts
// before the box.
int blockOffset(int flags, int centreFlag, int endFlag, int room)
{
    if (flags & centreFlag) return room / 2;
    if (flags & endFlag) return room;
    return 0;
}

}  // namespace

void bPainter::drawText(int x, int y, int w, int h, int flags, const String& text)
{
    if (!m_canvas) return;
    if (flags == 0) {
        drawText(x, y, text);
        return;
    }
    // This copy does the measuring and also puts the canvas font back after a line drawn in the
    // second font.
    std::unique_ptr<Font> primary(m_canvas->GetFontN());
    if (!primary) {
        // Nothing to measure with: plain text at the corner.
        drawText(x, y, text);
        return;
    }
    Font* second = m_font2 ? m_font2->font() : nullptr;

    if (!(flags & TEXT_LINES)) {
        const String shown = (flags & TEXT_ELLIPSIS) ? fitted(primary.get(), text, w) : text;
        const Dimension d = extent(primary.get(), shown);
        const int dx = blockOffset(flags, TEXT_HCENTER, TEXT_RIGHT, w - d.width);
        const int dy = blockOffset(flags, TEXT_VCENTER, TEXT_BOTTOM, h - d.height);
        drawText(x + dx, y + dy, shown);
        return;
    }

    const String delimiters(u"\n|");
    // First pass: the block is as wide as its widest line, and its height counts the last line by
    // its measured extent instead of the font's full height. Two lines of full height 20 and
    // extent 16 give 40 - 4 = 36, so centring in a box 100 high starts 32 down.
    int blockW = 0, sumH = 0, lastAdj = 0;
    {
        Osp::Base::Utility::StringTokenizer lines(text, delimiters);
        String line;
        while (lines.HasMoreTokens() && !Osp::Base::IsFailed(lines.GetNextToken(line))) {
            Dimension d = extent(primary.get(), line);
            const Font* lineFont = primary.get();
            // This must stay the same test as in the drawing pass, or the block would be measured
            // in one font and drawn in another.
            if (second && d.width > w) lineFont = second;
            d = extent(lineFont, (flags & TEXT_ELLIPSIS) ? fitted(lineFont, line, w) : line);
            if (d.width > blockW) blockW = d.width;
            sumH += lineFont->GetMaxHeight();
            lastAdj = lineFont->GetMaxHeight() - d.height;
        }
    }
    const int blockH = sumH - lastAdj;
    const int dx = blockOffset(flags, TEXT_HCENTER, TEXT_RIGHT, w - blockW);
    const int dy = blockOffset(flags, TEXT_VCENTER, TEXT_BOTTOM, h - blockH);

    int cy = y + dy;
    // The first tokenizer has been used up by measuring, so the text is split afresh.
    Osp::Base::Utility::StringTokenizer lines(text, delimiters);
    String line;
    while (lines.HasMoreTokens() && !Osp::Base::IsFailed(lines.GetNextToken(line))) {
        // The primary width places the line, even one drawn in the second
        // font; a line too wide for the box ends in an ellipsis at its edge.
        const int full = extent(primary.get(), line).width;
        const Font* lineFont = second && full > w ? second : primary.get();
        const String shown = (flags & TEXT_ELLIPSIS) ? fitted(lineFont, line, w) : line;
        // (With an ellipsis, the width drawn places it, so it stays in the box.)
        const int lw = (flags & TEXT_ELLIPSIS) ? extent(lineFont, shown).width : full;
        // Lines are aligned within the block, not the box: in a block 80 wide, a line of 50 moves
        // by 15 when centred and by 30 when right-aligned.
        const int lo = blockOffset(flags, TEXT_LINE_HCENTER, TEXT_LINE_RIGHT, blockW - lw);
        if (lineFont == second) {
            m_canvas->SetFont(*second);
            drawText(x + dx + lo, cy, shown);
            m_canvas->SetFont(*primary);
            cy += second->GetMaxHeight();
        } else {
            drawText(x + dx + lo, cy, shown);
            cy += primary->GetMaxHeight();
        }
    }
}

void bPainter::drawTextEx(int x, int y, int x2, const String& label, const String& value, int gap)
{
    if (!m_canvas) return;
    // The label ends at x2 and the value starts gap pixels after it. The height of 100 has no
    // effect, because no vertical flag is given.
    drawText(x, y, x2 - x, 100, TEXT_RIGHT, label);
    drawText(x2 + gap, y, value);
}

void bPainter::drawPixmap(int x, int y, Bitmap* bitmap, bool clip)
{
    if (!m_canvas || !bitmap) return;
    if (!clip) {
        m_canvas->DrawBitmap(Point(x, y), *bitmap);
        return;
    }
    // Wide arithmetic: a position near the int limits must clip, not overflow.
    const long long cx = m_clip.x, cy = m_clip.y, cw = m_clip.width, ch = m_clip.height;
    long long bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
    bool cut = false;
    long long sx = 0, sy = 0, dx = x, dy = y;
    // Cutting the left or top edge moves the source start by the same amount: with the clip at 0,
    // a bitmap 50 wide at x = -10 is drawn at 0 from source column 10, 40 wide. The right and
    // bottom tests below need these adjusted values.
    if (x < cx) {
        sx = cx - x;
        bw -= cx - x;
        dx = cx;
        cut = true;
    }
    if (y < cy) {
        sy = cy - y;
        bh -= cy - y;
        dy = cy;
        cut = true;
    }
    if (dx + bw > cx + cw) {
        bw = cx + cw - dx;
        cut = true;
    }
    if (dy + bh > cy + ch) {
        bh = cy + ch - dy;
        cut = true;
    }
    if (!cut) {
        m_canvas->DrawBitmap(Point(x, y), *bitmap);
        return;
    }
    // Nothing is left when the bitmap lies wholly outside the clip. Otherwise the sizes have only
    // shrunk, so they fit an int again.
    if (bw <= 0 || bh <= 0) return;
    const int w = static_cast<int>(bw), h = static_cast<int>(bh);
    m_canvas->DrawBitmap(Rectangle(static_cast<int>(dx), static_cast<int>(dy), w, h), *bitmap,
                         Rectangle(static_cast<int>(sx), static_cast<int>(sy), w, h));
}

void bPainter::drawPixmapEx(int x, int y, Bitmap* bitmap, int sx, int sy, int sw, int sh)
{
    if (!m_canvas || !bitmap) return;
    // Unlike drawPixmap(), this cuts against the clip the canvas has now, so a clip set by
    // clipTo() counts.
    const Rectangle c = m_canvas->GetClipBounds();
    // Wide arithmetic, as in drawPixmap: huge positions clip instead of overflowing.
    long long dx = x, dy = y, lsx = sx, lsy = sy, lsw = sw, lsh = sh;
    if (x < c.x) {
        lsx += c.x - dx;
        lsw -= c.x - dx;
        dx = c.x;
    }
    if (y < c.y) {
        lsy += c.y - dy;
        lsh -= c.y - dy;
        dy = c.y;
    }
    if (dx + lsw > static_cast<long long>(c.x) + c.width) lsw = static_cast<long long>(c.x) + c.width - dx;
    if (dy + lsh > static_cast<long long>(c.y) + c.height) lsh = static_cast<long long>(c.y) + c.height - dy;
    // The source start can only grow from sx and sy, so the upper int limit is the one to check
    // before narrowing.
    if (lsw <= 0 || lsh <= 0 || lsx > INT_MAX || lsy > INT_MAX) return;
    const int w = static_cast<int>(lsw), h = static_cast<int>(lsh);
    m_canvas->DrawBitmap(Rectangle(static_cast<int>(dx), static_cast<int>(dy), w, h), *bitmap,
                         Rectangle(static_cast<int>(lsx), static_cast<int>(lsy), w, h));
}

void bPainter::rotatePixmap(int x, int y, Bitmap* bitmap, int degrees)
{
    if (!m_canvas || !bitmap) return;
    const int bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
    // The target point and the pivot use the same truncated halves, so an odd size rounds alike in
    // both: 41 x 20 at (100, 50) gives the point (120, 60) and the pivot (20, 10).
    m_canvas->DrawBitmap(Point(x + bw / 2, y + bh / 2), *bitmap, Point(bw / 2, bh / 2), degrees);
}
