#pragma once
// Draws shapes, text and bitmaps onto a platform canvas it owns. Its one piece
// of layout is box text: alignment in a rectangle, lines split at '\n' and '|',
// a smaller second font for lines too wide for the box, and (asked for) an
// ellipsis for lines still too wide.

#include <memory>

#include "platform/base/String.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/DirtyRegion.h"
#include "platform/graphics/Types.h"

class bFont;

// Box text flags.
enum {
    TEXT_HCENTER = 0x01,
    TEXT_RIGHT = 0x02,  // ignored with TEXT_HCENTER
    TEXT_VCENTER = 0x04,
    TEXT_BOTTOM = 0x08,        // ignored with TEXT_VCENTER
    TEXT_LINES = 0x10,         // split at newline and vertical bar
    TEXT_LINE_HCENTER = 0x20,  // with TEXT_LINES: centre each line in the block
    TEXT_LINE_RIGHT = 0x40,    // with TEXT_LINES: right-align each line; ignored with TEXT_LINE_HCENTER
    TEXT_ELLIPSIS = 0x80,      // a line wider than the box is cut to it and ends in "…"
};

class bPainter {
public:
    // Takes ownership of canvas; with none, makes an off-screen canvas of width x height.
    bPainter(Osp::Graphics::Canvas* canvas, int width, int height);
    virtual ~bPainter();
    bPainter(const bPainter&) = delete;
    bPainter& operator=(const bPainter&) = delete;

    void done();  // deletes the canvas; nothing is drawn afterwards

    void setColor(unsigned long colour);  // foreground: the text colour
    void fill(int colour);                // background colour, then clear everything
    void fillRect(int x, int y, int w, int h, unsigned long colour);
    void fillEllipse(int x, int y, int w, int h, unsigned long colour);

    void setFont(bFont& font);
    void setFont2(bFont* font);  // null clears the second font

    void drawText(int x, int y, const Osp::Base::String& text);
    void drawText(int x, int y, int w, int h, int flags, const Osp::Base::String& text);
    void drawTextEx(int x, int y, int x2, const Osp::Base::String& label, const Osp::Base::String& value, int gap);

    void drawPixmap(int x, int y, Osp::Graphics::Bitmap* bitmap, bool clip);
    void drawPixmapEx(int x, int y, Osp::Graphics::Bitmap* bitmap, int sx, int sy, int sw, int sh);
    void rotatePixmap(int x, int y, Osp::Graphics::Bitmap* bitmap, int degrees);

    // What later drawing calls inherit: the fonts last set and the text colour.
    struct State {
        bFont* font = nullptr;
        bFont* font2 = nullptr;
        uint32_t colour = 0;
        bool operator==(const State&) const = default;
    };
    State state() const;
    // A state together with a copy of the canvas's font, to go back to later
    // (the fonts named in the state need not be alive by then).
    struct Saved {
        State state;
        std::unique_ptr<Osp::Graphics::Font> canvasFont;
    };
    Saved save() const;
    void restore(const Saved& saved);
    // Sets a state whose fonts are alive; false, changing nothing, when it has
    // no font but the painter has one (a canvas font cannot be unset).
    bool apply(const State& s);

    // Partial repaints: measure where drawing lands without drawing, clip to a
    // region, and tell whether the canvas still holds what was drawn on it.
    void setMeasureOnly(bool on);
    Osp::Graphics::Rectangle takeInk();                              // see Canvas::TakeInkBounds
    void recordInk(std::vector<Osp::Graphics::InkRecord>* records);  // see Canvas::SetInkRecords
    void clipTo(const Osp::Graphics::DirtyRegion& region);
    void unclip();  // back to the clip the painter was made with
    bool contentLost() const;

    Osp::Graphics::Canvas* m_canvas = nullptr;  // owned; null after done()
    Osp::Graphics::Rectangle m_clip;
    int m_width = 0;
    int m_height = 0;
    bFont* m_font2 = nullptr;  // not owned

private:
    bFont* m_font = nullptr;  // not owned: the font last set (read through state())
};
