/*
 * Turns a finger's path over a column of text rows into a chosen row or a number of rows scrolled.
 * touch() carries one gesture from press to release, and a drag moves nothing on screen: it adds
 * to m_scroll, which takeScroll() hands out and resets. paint() begins at item 0 whatever was
 * scrolled, so other rows come into view when the items themselves are replaced.
 */
#include "screen/bScreenList.h"

#include <algorithm>

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "screen/ScreenMath.h"

using Osp::Base::String;
using screenmath::clampToInt;

bScreenList::bScreenList(int id, int x, int y, int width, int height, int capacity)
    : bScreenObject(id, x, y), m_width(width), m_height(height), m_capacity(capacity)
{}

bScreenList::~bScreenList() { delete m_font; }

void bScreenList::done()
{
    delete m_font;
    m_font = nullptr;
    m_items.clear();
    m_items.shrink_to_fit();
    m_hasStorage = false;
    m_count = 0;
    lookChanged();
}

bool bScreenList::hit(int x, int y)
{
    return m_enabled && screenmath::inSpan(x, m_x, m_width) && screenmath::inSpan(y, m_y, m_height);
}

int bScreenList::touch(int x, int y, int kind)
{
    // Callers test hit() first, because division rounds toward zero: a point 5 pixels above the
    // list would give -5 / 32 = 0, the first row.
    const auto rowAt = [this](int py) { return static_cast<int>((static_cast<long long>(py) - m_y) / ROW_HEIGHT); };
    const long long dx = static_cast<long long>(x) - m_pressX, dy = static_cast<long long>(y) - m_pressY;
    // Squared distances are compared: 9 across and 13 down gives 250, within 256, while 12 and 12
    // gives 288 and starts a drag.
    const bool withinSlop = dx * dx + dy * dy <= static_cast<long long>(TOUCH_SLOP) * TOUCH_SLOP;
    switch (kind) {
    case TOUCH_PRESS:
        m_pressRow = hit(x, y) ? rowAt(y) : -1;
        m_pressX = x;
        m_pressY = y;
        m_dragging = false;
        m_dragRows = 0;
        return -1;
    case TOUCH_MOVE: {
        if (m_pressRow < 0) return -1;
        // Once set, the flag lasts until the next press, so a finger that returns to its starting
        // row does not choose it.
        if (!withinSlop) m_dragging = true;
        if (!m_dragging) return -1;
        // A finger moving up brings later rows into view.
        const int crossed = static_cast<int>(std::clamp<long long>(-dy / ROW_HEIGHT, -(1 << 20), 1 << 20));
        // Rows are counted from the press, so just the difference is added. Pressed at y 200, a
        // finger at 130 has crossed 2 rows and adds 2; back at 165 it has crossed 1 and adds -1.
        m_scroll += crossed - m_dragRows;
        m_dragRows = crossed;
        return -1;
    }
    case TOUCH_RELEASE: {
        const int pressed = m_pressRow;
        m_pressRow = -1;
        // A tap: the finger came up where it went down, on a row with an item.
        const bool tap = pressed >= 0 && !m_dragging && withinSlop && hit(x, y) && rowAt(y) == pressed;
        if (!tap || pressed >= m_count || pressed == m_current) return -1;
        m_current = pressed;
        invalidate();
        return m_id;
    }
    default: return -1;
    }
}

int bScreenList::takeScroll()
{
    const int rows = m_scroll;
    m_scroll = 0;
    return rows;
}

void bScreenList::paint(bPainter& painter, int originX, int originY)
{
    if (m_font) painter.setFont(*m_font);
    if (!m_hasStorage) return;
    const long long left = static_cast<long long>(originX) + m_x;
    // Only whole rows inside the list's frame; each row's text ends in an
    // ellipsis at the row's inner edge (the painter's box text).
    const long long fit = m_height > 0 ? m_height / ROW_HEIGHT : 0;
    const int rows = static_cast<int>(std::min<long long>(m_count, fit));
    for (int i = 0; i < rows; ++i) {
        long long top = static_cast<long long>(originY) + m_y + static_cast<long long>(ROW_HEIGHT) * i;
        bool isCurrent = i == m_current;
        unsigned int bg = isCurrent ? m_currentBgColor : m_bgColor;
        if (bg >> 24) painter.fillRect(clampToInt(left), clampToInt(top), clampToInt(m_width), ROW_HEIGHT, bg);
        painter.setColor(isCurrent ? m_currentTextColor : m_textColor);
        // The inset of 10 on both sides takes 20 from the width; 5 above and 22 of text leave 5
        // below in the 32-pixel row.
        painter.drawText(clampToInt(left + 10), clampToInt(top + 5), clampToInt(m_width - 20LL), 22,
                         TEXT_VCENTER | TEXT_ELLIPSIS, m_items[static_cast<size_t>(i)]);
    }
}

void bScreenList::addItem(const String& text)
{
    // After done() there is no storage to take items.
    if (!m_hasStorage || m_count >= m_capacity) return;
    // clear() leaves the old strings in m_items, so a refill overwrites those slots before the
    // vector grows.
    if (static_cast<size_t>(m_count) < m_items.size()) m_items[static_cast<size_t>(m_count)] = text;
    else m_items.push_back(text);
    ++m_count;
    lookChanged();
}

void bScreenList::clear()
{
    if (m_count != 0) lookChanged();
    m_count = 0;
}

void bScreenList::setCurrent(int index)
{
    m_current = index;
    invalidate();
}

void bScreenList::setTextColors(int normal, int current)
{
    m_textColor = static_cast<unsigned int>(normal);
    m_currentTextColor = static_cast<unsigned int>(current);
    lookChanged();
}

void bScreenList::setBGColors(int normal, int current)
{
    m_bgColor = static_cast<unsigned int>(normal);
    m_currentBgColor = static_cast<unsigned int>(current);
    lookChanged();
}

void bScreenList::setFont(int size, const String& fontFile)
{
    lookChanged();
    delete m_font;
    m_font = fontFile.IsEmpty() ? new bFont(size, false, false) : new bFont(fontFile, size, false, false);
}

const String& bScreenList::item(int index) const
{
    static const String none;
    if (!m_hasStorage || index < 0 || index >= m_count) return none;
    // The reference points into m_items: a later addItem() may overwrite or move the string, and
    // done() destroys it.
    return m_items[static_cast<size_t>(index)];
}
