#pragma once
// A text in a box with an alignment, an optional colour and font. setText can
// split it into a two-line title or into left, centre and right parts.

#include "platform/base/String.h"
#include "screen/bScreenObject.h"

class bFont;

class bScreenText : public bScreenObject {
public:
    enum { KIND_PLAIN = 0, KIND_TITLE = 1, KIND_THREE_PARTS = 3 };  // setText kinds

    bScreenText(int id, int x, int y, int width, int height, int align, const Osp::Base::String& text);
    ~bScreenText() override;

    void done() override;
    void paint(bPainter& painter, int originX, int originY) override;

    void setText(const Osp::Base::String& text, int kind);
    void setColor(int colour);  // always made opaque
    void setFont(int size, const Osp::Base::String& fontFile);

    const Osp::Base::String& text() const { return m_text; }
    const Osp::Base::String& left() const { return m_left; }
    const Osp::Base::String& centre() const { return m_centre; }
    const Osp::Base::String& right() const { return m_right; }
    unsigned int color() const { return m_color; }
    int align() const { return m_align; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bFont* font() const { return m_font; }

    int m_align;
    int m_width;
    int m_height;
    unsigned int m_color = 0;
    Osp::Base::String m_text;
    Osp::Base::String m_left;
    Osp::Base::String m_centre;
    Osp::Base::String m_right;
    bFont* m_font = nullptr;
};
