/*
 * Carries one touch event from whoever raises it to its listeners. The constructor sets the
 * status, both positions and the point id together, and the getters return them by value, so a
 * listener that changes what it got leaves the event as it was.
 */
#pragma once

#include "platform/graphics/Types.h"

namespace Osp { namespace Ui {

enum TouchStatus {
    TOUCH_PRESSED = 0,
    TOUCH_LONG_PRESSED = 1,
    TOUCH_RELEASED = 2,
    TOUCH_MOVED = 3,
    TOUCH_DOUBLE_PRESSED = 4,
    TOUCH_FOCUS_IN = 5,
    TOUCH_FOCUS_OUT = 6,
};

// Details of one touch event: where the finger went down, where it is now.
class TouchEventInfo {
public:
    TouchEventInfo() = default;
    TouchEventInfo(TouchStatus status, const Osp::Graphics::Point& start, const Osp::Graphics::Point& current,
                   unsigned long pointId = 0)
        : m_status(status), m_start(start), m_current(current), m_pointId(pointId)
    {}

    TouchStatus GetTouchStatus() const { return m_status; }
    Osp::Graphics::Point GetStartPosition() const { return m_start; }
    Osp::Graphics::Point GetCurrentPosition() const { return m_current; }
    unsigned long GetPointId() const { return m_pointId; }

private:
    // A default-constructed event reads as a press with point id 0.
    TouchStatus m_status = TOUCH_PRESSED;
    Osp::Graphics::Point m_start;
    Osp::Graphics::Point m_current;
    unsigned long m_pointId = 0;
};

}}  // namespace Osp::Ui
