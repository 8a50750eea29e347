/*
 * Draws a button centred on its position and turns touches into command ids. touch() asks hit(),
 * which tests the alpha of the normal image, then updates the pressed state and compares the time
 * since the last press with HOLD_REPEAT_MS. The pressed, on and enabled flags together choose the
 * image in paint(), so the methods that change one of them call invalidate().
 */
#include "screen/bScreenButton.h"

#include "core/bShell.h"
#include "graphics/bPainter.h"
#include "screen/ScreenMath.h"

using screenmath::clampToInt;

// Counting from construction keeps a finger that slides on right after the
// button appears from being taken for a long press.
bScreenButton::bScreenButton(int id, int x, int y) : bScreenObject(id, x, y), m_pressTime(bShell::tickCount(0)) {}

bScreenButton::~bScreenButton() = default;

void bScreenButton::done()
{
    for (int i = IMG_NORMAL; i <= IMG_ON_PRESSED; ++i) m_images[i].destroy();
}

void bScreenButton::free(bool all)
{
    for (int i = all ? IMG_NORMAL : IMG_ON; i < IMAGE_COUNT; ++i) {
        // An image made in memory (the faded disabled look) could not be decoded again.
        if (!m_images[i].m_path.IsEmpty()) m_images[i].free();
    }
}

void bScreenButton::enable(bool on)
{
    // Returning early also keeps the faded image from being made again on repeated calls.
    if (on == m_enabled) return;
    m_enabled = on;
    if (!on) {
        bPixmap& disabled = m_images[IMG_DISABLED];
        disabled.destroy();
        disabled.m_path.Clear();
        disabled.m_maskPath.Clear();
        if (disabled.copy(m_images[IMG_NORMAL])) disabled.changeOpacity(0.33f);
    }
    invalidate();
}

bool bScreenButton::hit(int x, int y)
{
    bPixmap& normal = m_images[IMG_NORMAL];
    if (!normal.valid()) return false;
    int w = normal.width();
    int h = normal.height();
    if (w <= 0 || h <= 0) return false;
    // The position is the image's centre: with a width of 5 and m_x 100, x 98 gives column 0, 102
    // gives 4 and 103 is outside.
    long long px = static_cast<long long>(x) - m_x + w / 2;
    long long py = static_cast<long long>(y) - m_y + h / 2;
    if (px < 0 || py < 0 || px >= w || py >= h) return false;
    unsigned long pixel = normal.getPixel(static_cast<int>(px), static_cast<int>(py));
    return ((pixel >> 24) & 0xFF) > 128;
}

int bScreenButton::touch(int x, int y, int kind)
{
    if (!m_enabled) return -1;
    bool h = hit(x, y);
    bool pressed = kind == TOUCH_RELEASE ? false : h;
    // Every button sees every press, so a finger that slides on is timed from it.
    if (kind == TOUCH_PRESS) m_pressTime = bShell::tickCount(0);
    if (pressed != m_pressed) {
        m_pressed = pressed;
        invalidate();
    }
    if (!h) return -1;
    // Past 500 ms with a long-press id, lifting answers -1, so a hold is not followed by the
    // normal id; at exactly 500 ms it still gives m_id.
    if (bShell::tickCount(m_pressTime) > HOLD_REPEAT_MS && m_longPressId > 0)
        return kind == TOUCH_RELEASE ? -1 : m_longPressId;
    return kind == TOUCH_RELEASE ? m_id : -1;
}

void bScreenButton::paint(bPainter& painter, int originX, int originY)
{
    // The image numbers add up: pressed (1) plus on (2) gives IMG_ON_PRESSED (3).
    int wanted = m_enabled ? (m_pressed ? IMG_PRESSED : IMG_NORMAL) + (m_on ? IMG_ON : 0) : IMG_DISABLED;
    if (!m_images[wanted].valid() && !m_images[wanted].loadDirect(true)) {
        // Without its own image, on borrows the pressed one and on while pressed the normal one,
        // so a press still changes the look.
        wanted = (m_pressed != m_on) ? IMG_PRESSED : IMG_NORMAL;
        if (!m_images[wanted].valid()) wanted = IMG_NORMAL;
    }
    bPixmap& img = m_images[wanted];
    int w = img.width();
    int h = img.height();
    if (w <= 0 || h <= 0) return;
    painter.drawPixmap(clampToInt(static_cast<long long>(originX) + m_x - w / 2),
                       clampToInt(static_cast<long long>(originY) + m_y - h / 2), img.ptr(), true);
}

void bScreenButton::release()
{
    if (!m_pressed) return;
    m_pressed = false;
    invalidate();
}

bool bScreenButton::setON(bool on)
{
    if (on == m_on) return false;
    m_on = on;
    invalidate();
    return true;
}
