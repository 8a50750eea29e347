#pragma once
// Base of everything a screen holds. Touch answers: -1 not concerned, 0 handled
// without a command, above 0 a command id for the owner.

#include "core/bEvents.h"

class bPainter;

class bScreenObject {
public:
    bScreenObject(int id, int x, int y);
    virtual ~bScreenObject();
    bScreenObject(const bScreenObject&) = delete;
    bScreenObject& operator=(const bScreenObject&) = delete;

    virtual void init();
    virtual void done();          // subclasses release images and fonts
    virtual void free(bool all);  // subclasses drop decoded images that can be decoded again
    virtual void enable(bool on);
    virtual bool hit(int x, int y);
    virtual int touch(int x, int y, int kind);  // kind: a TouchKind
    virtual void paint(bPainter& painter, int originX, int originY);
    virtual void release();  // drop a pressed look without a command

    // Marks the object changed: the owner redraws, and the screen repaints
    // where the object was and where it is now.
    void invalidate()
    {
        m_invalid = true;
        m_lookChanged = true;
    }
    bool validate();  // the invalid flag, then cleared
    // The look changed without a redraw request of its own (the screen repaints
    // the object at the next paint all the same).
    void lookChanged() { m_lookChanged = true; }
    void setOverlay() { m_overlay = true; }

    int id() const { return m_id; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    bool isEnabled() const { return m_enabled; }
    bool isInvalid() const { return m_invalid; }
    bool isOverlay() const { return m_overlay; }

    int m_id;
    int m_x;
    int m_y;
    bool m_invalid = false;
    bool m_enabled = true;
    bool m_overlay = false;

private:
    friend class bScreen;       // the partial repaint's own bookkeeping
    bool m_lookChanged = true;  // cleared by the screen when it paints the object
};
