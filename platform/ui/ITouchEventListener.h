/*
 * Callback interface through which Form::RaiseTouch reports a touch, one callback for each status;
 * the position argument is where the touch is now, and the info object is built with the start as
 * well.
 */
#pragma once

#include "platform/graphics/Types.h"
#include "platform/ui/TouchEventInfo.h"

namespace Osp { namespace Ui {

class Control;

// Touch events of a control; positions are relative to the control.
class ITouchEventListener {
public:
    virtual ~ITouchEventListener() = default;
    // Comes after OnTouchPressed for the same second press, so a handler of both sees two calls.
    virtual void OnTouchDoublePressed(const Control& source, const Osp::Graphics::Point& currentPosition,
                                      const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchFocusIn(const Control& source, const Osp::Graphics::Point& currentPosition,
                                const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchFocusOut(const Control& source, const Osp::Graphics::Point& currentPosition,
                                 const TouchEventInfo& touchInfo) = 0;
    // Raised at most once per press, while the finger is still down near its start.
    virtual void OnTouchLongPressed(const Control& source, const Osp::Graphics::Point& currentPosition,
                                    const TouchEventInfo& touchInfo) = 0;
    // Raised only while a touch is down, when the position has changed.
    virtual void OnTouchMoved(const Control& source, const Osp::Graphics::Point& currentPosition,
                              const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchPressed(const Control& source, const Osp::Graphics::Point& currentPosition,
                                const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchReleased(const Control& source, const Osp::Graphics::Point& currentPosition,
                                 const TouchEventInfo& touchInfo) = 0;
};

}}  // namespace Osp::Ui
