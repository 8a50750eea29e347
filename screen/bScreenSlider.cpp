/*
 * Turns finger positions into a value from 0 to 1 and draws the track, fill and knob from it.
 * touch asks hit whether the point is on the slider, then positionAt for its place along the
 * travel; it returns -1 for a miss, 0 for no change and the slider's id for a change. touch and
 * setValue share m_holdUntil: a finger change moves it ahead, and setValue refuses values until
 * that time is well past. The images are centred on m_x, m_y, which is why hit, positionAt and
 * paint work with halves.
 */
#include "screen/bScreenSlider.h"

#include <algorithm>

#include "core/bShell.h"
#include "graphics/bPainter.h"
#include "screen/ScreenMath.h"

using screenmath::clampToInt;
using screenmath::truncToInt;

bScreenSlider::bScreenSlider(int id, int x, int y, bool knob)
    : bScreenObject(id, x, y), m_knobMode(knob), m_holdUntil(bShell::tickCount(0))
{}

bScreenSlider::~bScreenSlider() = default;

void bScreenSlider::done()
{
    m_track.destroy();
    m_knob.destroy();
    m_fill.destroy();
}

// The box covers the track or the knob with its whole travel, whichever is larger. With a track
// 200 wide, a knob 40 wide and a travel of 180, w is 220, so x counts from m_x - 110 up to m_x +
// 109.
bool bScreenSlider::hit(int x, int y)
{
    long long w = m_track.width();
    long long h = m_track.height();
    if (m_knob.width() > 0) {
        w = std::max(w, static_cast<long long>(m_knob.width()) + m_moveX);
        h = std::max(h, static_cast<long long>(m_knob.height()) + m_moveY);
    }
    long long px = static_cast<long long>(x) - m_x + w / 2;
    long long py = static_cast<long long>(y) - m_y + h / 2;
    return px >= 0 && px < w && py >= 0 && py < h;
}

float bScreenSlider::positionAt(int x) const
{
    // Without horizontal travel there is no scale to measure the finger
    // against; such a slider sits at 0 instead of dividing by zero.
    if (m_moveX == 0) return 0.0f;
    // The travel is centred on m_x: with m_moveX 200 and m_x 300, a finger at 350 gives 100 + 350
    // - 300 = 150, so 0.75.
    float offset = static_cast<float>(static_cast<long long>(m_moveX / 2) + x - m_x);
    float pos = offset / static_cast<float>(m_moveX);
    if (!(pos > 0.0f)) return 0.0f;  // NaN cannot arise here, but never let it through
    return pos > 1.0f ? 1.0f : pos;
}

int bScreenSlider::touch(int x, int y, int kind)
{
    if (!hit(x, y)) return -1;
    float pos = positionAt(x);
    float candidate;
    if (kind == TOUCH_PRESS) {
        // A press on a bar goes most of the way: from 0.5, a press at the far end gives 0.8 + 0.1
        // = 0.9. A press on a knob leaves the value alone and only records the start for later
        // moves.
        candidate = m_knobMode ? m_value : 0.8f * pos + 0.2f * m_value;
        m_startX = x;
        m_startY = y;
        m_holdUntil = bShell::tickCount(0) + HOLD_MS;
    } else if (kind == TOUCH_MOVE && m_knobMode) {
        // The knob acts as a switch: a move of 30 pixels from the press still keeps the value, 31
        // to the right gives 1 and 31 to the left gives 0.
        long long dx = static_cast<long long>(x) - m_startX;
        if (dx >= -KNOB_THROW_PX && dx <= KNOB_THROW_PX) candidate = m_value;
        else candidate = dx < 0 ? 0.0f : 1.0f;
    } else {
        candidate = pos;
    }
    if (candidate == m_value) return 0;
    m_holdUntil = bShell::tickCount(0) + HOLD_MS;
    m_value = candidate;
    invalidate();
    return m_id;
}

void bScreenSlider::setMoveSpace(int moveX, int moveY)
{
    m_moveX = moveX;
    m_moveY = moveY;
    invalidate();
}

void bScreenSlider::setValue(float value)
{
    if (value == m_value) return;
    // The hold time lies HOLD_MS ahead of the last touch change, so the finger's value stands for
    // that long plus the window, 400 + 101 ms.
    if (bShell::tickCount(m_holdUntil) < REFUSE_WINDOW_MS) return;
    m_value = value;
    invalidate();
}

void bScreenSlider::paint(bPainter& painter, int originX, int originY)
{
    const long long ox = originX + static_cast<long long>(m_x);
    const long long oy = originY + static_cast<long long>(m_y);

    int tw = m_track.width(), th = m_track.height();
    if (tw > 0 && th > 0) painter.drawPixmap(clampToInt(ox - tw / 2), clampToInt(oy - th / 2), m_track.ptr(), true);

    double offset = static_cast<double>(m_value) - 0.5;
    int dx = truncToInt(offset * m_moveX);
    int dy = truncToInt(offset * m_moveY);

    // The fill is cut at the value, measured from its left edge. For a fill and a travel of 200,
    // the value 0.75 gives dx 50 and shows 150 pixels; the value 0 gives dx -100, so nothing is
    // drawn.
    int fw = m_fill.width(), fh = m_fill.height();
    if (fw > 0 && fh > 0) {
        // The part shown never reaches past the image, whatever value was set from outside.
        long long part = std::min<long long>(static_cast<long long>(dx) + fw / 2, fw);
        if (part > 0)
            painter.drawPixmapEx(clampToInt(ox - fw / 2), clampToInt(oy - fh / 2), m_fill.ptr(), 0, 0,
                                 static_cast<int>(part), fh);
    }

    int kw = m_knob.width(), kh = m_knob.height();
    if (kw > 0 && kh > 0)
        painter.drawPixmap(clampToInt(ox - kw / 2 + dx), clampToInt(oy - kh / 2 + dy), m_knob.ptr(), true);
}
