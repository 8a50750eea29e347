/*
 * Shows a string in a box, whole or cut into up to three pieces. setText() does the cutting and
 * paint() goes by which pieces are non-empty, so a text given to the constructor, or one with no
 * title separator, is drawn whole with m_align. Without a colour or font of its own, the text
 * takes what the painter already holds.
 */
#include "screen/bScreenText.h"

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "screen/ScreenMath.h"

using Osp::Base::String;
using screenmath::clampToInt;

namespace {

// Lines of a several-line text follow the alignment of the block.
int completeAlign(int align)
{
    // Centring is tested first, so it wins when both flags are given.
    if (align & TEXT_HCENTER) return align | TEXT_LINE_HCENTER;
    if (align & TEXT_RIGHT) return align | TEXT_LINE_RIGHT;
    return align;
}

}  // namespace

bScreenText::bScreenText(int id, int x, int y, int width, int height, int align, const String& text)
    : bScreenObject(id, x, y), m_align(completeAlign(align)), m_width(width), m_height(height), m_text(text)
{}

bScreenText::~bScreenText() { delete m_font; }

void bScreenText::done()
{
    delete m_font;
    m_font = nullptr;
    lookChanged();
}

void bScreenText::setText(const String& text, int kind)
{
    if (text == m_text) return;
    m_text = text;
    m_left.Clear();
    m_centre.Clear();
    m_right.Clear();
    const int n = text.GetLength();

    if (kind == KIND_TITLE) {
        // "Artist - Song" becomes two centred lines.
        int at = -1;
        // The search starts at 1 so that the first line is never empty, and the first separator
        // found decides: "A - B - C" becomes "A" over "B - C".
        if (n > 4 && text.IndexOf(String(u" - "), 1, at) == Osp::Base::E_SUCCESS && at >= 1) {
            m_centre = text.Mid(0, at);
            m_centre.Append(u'\n');
            m_centre.Append(text.Mid(at + 3));
        }
    } else if (kind == KIND_THREE_PARTS && n > 1) {
        // "12 Some Song" gives i = 2 and j = 7, so left "12", centre "Some", right "Song". Later
        // blanks stay in the right part, and two blanks together at the first cut leave the centre
        // empty.
        int i = -1;
        if (text.IndexOf(u' ', 1, i) != Osp::Base::E_SUCCESS || i < 1) {
            m_centre = text;
        } else {
            m_left = text.Mid(0, i);
            int j = -1;
            if (text.IndexOf(u' ', i + 1, j) == Osp::Base::E_SUCCESS && j > i) {
                m_centre = text.Mid(i + 1, j - i - 1);
                m_right = text.Mid(j + 1);
            } else {
                // One blank only: what follows it is the centre, nothing goes right.
                m_centre = text.Mid(i + 1);
            }
        }
    }
    invalidate();
}

void bScreenText::setColor(int colour)
{
    m_color = static_cast<unsigned int>(colour) | 0xFF000000u;
    lookChanged();
}

void bScreenText::setFont(int size, const String& fontFile)
{
    lookChanged();
    delete m_font;
    m_font = fontFile.IsEmpty() ? new bFont(size, false, false) : new bFont(fontFile, size, false, false);
}

void bScreenText::paint(bPainter& painter, int originX, int originY)
{
    // setColor() forces the alpha bits on, so zero alpha marks a text with no colour set; even
    // setColor(0) gives opaque black.
    if (m_color >> 24) painter.setColor(m_color);
    if (m_font) painter.setFont(*m_font);
    const int bx = clampToInt(static_cast<long long>(originX) + m_x);
    const int by = clampToInt(static_cast<long long>(originY) + m_y);
    const int w = clampToInt(m_width), h = clampToInt(m_height);
    // Each part gets the full box and alignment alone keeps them apart, so long parts can overlap.
    bool parts = false;
    if (!m_left.IsEmpty()) {
        painter.drawText(bx, by, w, h, TEXT_VCENTER | TEXT_ELLIPSIS, m_left);
        parts = true;
    }
    if (!m_centre.IsEmpty()) {
        painter.drawText(bx, by, w, h, TEXT_LINES | TEXT_HCENTER | TEXT_LINE_HCENTER | TEXT_VCENTER | TEXT_ELLIPSIS,
                         m_centre);
        parts = true;
    }
    if (!m_right.IsEmpty()) {
        painter.drawText(bx, by, w, h, TEXT_RIGHT | TEXT_VCENTER | TEXT_ELLIPSIS, m_right);
        parts = true;
    }
    // Every part stays inside the box: a line too wide ends in an ellipsis.
    if (!parts) painter.drawText(bx, by, w, h, m_align | TEXT_LINES | TEXT_ELLIPSIS, m_text);
}
