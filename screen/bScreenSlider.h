#pragma once
// A value from 0 to 1 shown as a track with a growing fill (bar mode) or a
// knob moved along the travel (knob mode). The finger changes it; a value set
// from outside is refused while the finger has recently been at work.

#include "graphics/bPixmap.h"
#include "screen/bScreenObject.h"

class bScreenSlider : public bScreenObject {
public:
    static constexpr long long HOLD_MS = 400;           // added to the time of each touch change
    static constexpr long long REFUSE_WINDOW_MS = 101;  // setValue refused until this has passed
    static constexpr int KNOB_THROW_PX = 30;

    bScreenSlider(int id, int x, int y, bool knob);
    ~bScreenSlider() override;

    void done() override;
    bool hit(int x, int y) override;
    int touch(int x, int y, int kind) override;
    void paint(bPainter& painter, int originX, int originY) override;

    void setMoveSpace(int moveX, int moveY);
    void setValue(float value);

    float value() const { return m_value; }
    bool isKnobMode() const { return m_knobMode; }

    int m_moveX = 0;
    int m_moveY = 0;
    float m_value = 0.0f;
    int m_startX = 0;
    int m_startY = 0;
    bool m_knobMode;
    long long m_holdUntil;
    bPixmap m_track;
    bPixmap m_knob;
    bPixmap m_fill;

private:
    float positionAt(int x) const;
};
