#pragma once
// Where a display backend hands its raw input, on the event thread. The UI
// layer turns it into the current form's listener calls (press, move,
// release, long press after 800 ms held, double press on a second press
// within 300 ms and 40 px of the first; key press, release and long press
// after 800 ms held), or into answers while a modal message box is up.

#include "platform/ui/TouchEventInfo.h"

namespace Osp { namespace Ui {

namespace Controls {
class Form;
}

// A backend reports TOUCH_PRESSED, TOUCH_MOVED and TOUCH_RELEASED; the other
// statuses are derived here.
// The platform's one record of the finger lives here: where it went down and
// where it is. A move to where it already is raises nothing.
void deliverTouch(TouchStatus kind, int x, int y);  // form coordinates (480 x 800 logical)
void releaseTouch();                                // a held touch is released where it is (the window lost focus)
void deliverKey(int keyCode, bool pressed);         // the platform's key codes (KeyCode.h)
void requestTerminate();                            // the window was closed

// Device notices (window shown or hidden, screen on or off, battery, memory).
void deliverForeground(bool foreground);
void deliverScreen(bool on);
void deliverBatteryLevel(int level);  // a BatteryLevel value
void deliverLowMemory();
void deliverOrientation(int status);  // an OrientationStatus value

// The form that receives input. The frame sets it with SetCurrentForm; a
// deleted form clears itself. Tests may set a form directly.
void setInputForm(Controls::Form* form);
Controls::Form* inputForm();
// Forgets held touches and keys and their pending long presses (between tests).
void resetInput();

// The platform raises a long press (touch or key) after a hold this long; the
// screen button's own repeat (bScreenButton::HOLD_REPEAT_MS) is separate.
constexpr int PLATFORM_LONG_PRESS_MS = 800;
constexpr int DOUBLE_PRESS_MS = 300;
constexpr int DOUBLE_PRESS_DISTANCE = 40;
constexpr int LONG_PRESS_SLOP = 20;  // moving farther than this cancels a long press

}}  // namespace Osp::Ui
