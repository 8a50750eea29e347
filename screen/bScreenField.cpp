#include "screen/bScreenField.h"

#include "screen/ScreenMath.h"

bScreenField::bScreenField(int id, int x, int y, int width, int height)
    : bScreenObject(id, x, y), m_width(width), m_height(height)
{}

bool bScreenField::hit(int x, int y)
{
    return screenmath::inSpan(x, m_x, m_width) && screenmath::inSpan(y, m_y, m_height);
}

// Reacts whether enabled or not: a field is a plain area, lifted on = chosen.
int bScreenField::touch(int x, int y, int kind)
{
    if (!hit(x, y)) return -1;
    return kind == TOUCH_RELEASE ? m_id : 0;
}
