#pragma once
// A button drawn from up to five images (0 normal, 1 pressed, 2 on, 3 on and
// pressed, 4 disabled). It is touched where image 0 is opaque, reports its id
// when lifted over it and, held longer than half a second, repeats its
// long-press id instead.

#include "graphics/bPixmap.h"
#include "screen/bScreenObject.h"

class bScreenButton : public bScreenObject {
public:
    using enum ButtonImage;  // bScreenButton::IMG_NORMAL, ...
    // Held longer than this, the button repeats its long-press id at every
    // hold poll (the screen's touchHold) instead of reporting its id.
    static constexpr long long HOLD_REPEAT_MS = 500;

    bScreenButton(int id, int x, int y);
    ~bScreenButton() override;

    void done() override;
    void free(bool all) override;
    void enable(bool on) override;
    bool hit(int x, int y) override;
    int touch(int x, int y, int kind) override;
    void paint(bPainter& painter, int originX, int originY) override;
    void release() override;

    bool setON(bool on);  // true when the state changed
    void setLongPressID(int id) { m_longPressId = id; }

    bool isOn() const { return m_on; }
    bool isPressed() const { return m_pressed; }
    int longPressId() const { return m_longPressId; }
    bPixmap& image(int index) { return m_images[index]; }

    bool m_pressed = false;
    bool m_on = false;
    int m_longPressId = -1;
    long long m_pressTime = 0;
    bPixmap m_images[IMAGE_COUNT];
};
