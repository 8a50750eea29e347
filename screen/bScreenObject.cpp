/*
 * Supplies the defaults a subclass inherits: no drawing and no hit area, so touch() answers -1
 * until hit() is overridden.
 */
#include "screen/bScreenObject.h"

bScreenObject::bScreenObject(int id, int x, int y) : m_id(id), m_x(x), m_y(y) {}

bScreenObject::~bScreenObject() = default;

void bScreenObject::init() {}
void bScreenObject::done() {}
void bScreenObject::free(bool) {}
void bScreenObject::enable(bool on) { m_enabled = on; }
bool bScreenObject::hit(int, int) { return false; }

int bScreenObject::touch(int x, int y, int) { return m_enabled && hit(x, y) ? 0 : -1; }

void bScreenObject::paint(bPainter&, int, int) {}
void bScreenObject::release() {}

// Leaves m_lookChanged set, because the screen's next paint still needs it.
bool bScreenObject::validate()
{
    bool was = m_invalid;
    m_invalid = false;
    return was;
}
