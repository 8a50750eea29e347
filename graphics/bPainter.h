#pragma once
// Draws shapes, text and bitmaps onto a platform canvas it owns. Its one piece
// of layout is box text: alignment in a rectangle, lines split at '\n' and '|',
// and a smaller second font for lines too wide for the box.

#include "platform/base/String.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Types.h"

class bFont;

// Box text flags.
enum {
    TEXT_HCENTER = 0x01,
    TEXT_RIGHT = 0x02,        // ignored with TEXT_HCENTER
    TEXT_VCENTER = 0x04,
    TEXT_BOTTOM = 0x08,       // ignored with TEXT_VCENTER
    TEXT_LINES = 0x10,        // split at newline and vertical bar
    TEXT_LINE_HCENTER = 0x20, // with TEXT_LINES: centre each line in the block
    TEXT_LINE_RIGHT = 0x40,   // with TEXT_LINES: right-align each line; ignored with TEXT_LINE_HCENTER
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
    void drawTextEx(int x, int y, int x2, const Osp::Base::String& label,
                    const Osp::Base::String& value, int gap);

    void drawPixmap(int x, int y, Osp::Graphics::Bitmap* bitmap, bool clip);
    void drawPixmapEx(int x, int y, Osp::Graphics::Bitmap* bitmap, int sx, int sy, int sw, int sh);
    void rotatePixmap(int x, int y, Osp::Graphics::Bitmap* bitmap, int degrees);

    Osp::Graphics::Canvas* m_canvas = nullptr;  // owned; null after done()
    Osp::Graphics::Rectangle m_clip;
    int m_width = 0;
    int m_height = 0;
    bFont* m_font2 = nullptr;  // not owned
};
