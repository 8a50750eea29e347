/*
 * Turns raw touches and keys into form events or message box input. A touch or key first asks
 * MessageBox::GetActive: an open box takes it, otherwise it updates s_touch or s_keys and is
 * raised on s_form if that form is enabled and shown. Long presses come from event loop timers
 * that read the same state when they fire. The form is set through setInputForm and is not owned
 * here. Application events such as battery level and low memory bypass the form and go straight to
 * the application.
 */
#include "platform/ui/internal/InputSink.h"

#include <cstdlib>
#include <map>

#include "platform/app/Application.h"
#include "platform/device/Clock.h"
#include "platform/device/EventLoop.h"
#include "platform/system/PowerManager.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"

namespace Osp { namespace Ui {

using Controls::Form;
using Controls::MessageBox;
using Osp::Graphics::Point;

namespace {

struct TouchState {
    bool down = false;
    Point start;
    Point current;
    bool nearStart = true;  // still within the long-press slop
    // 0 means no timer is running.
    int longTimer = 0;
    bool havePrevious = false;  // the last press, for double-press detection
    long long previousAt = 0;
    Point previousPos;
};

struct KeyState {
    int longTimer = 0;
};

Form* s_form = nullptr;
TouchState s_touch;
std::map<int, KeyState> s_keys;  // keys held now

// Asked again before each raise, because a handler may have hidden, disabled or removed the form.
bool formTakesInput() { return s_form && s_form->IsEnabled() && s_form->GetShowState(); }

// Takes the id by reference and zeroes it, so a second call does nothing.
void cancelTimer(int& id)
{
    if (id) Device::EventLoop::instance().cancelTimer(id);
    id = 0;
}

void touchDown(int x, int y)
{
    long long now = Device::clock().nowMs();
    Point p(x, y);
    // The new press must be close to the last one in time and on both axes. Four quick presses on
    // one spot give a double press at the second and the fourth.
    bool isDouble = s_touch.havePrevious && now - s_touch.previousAt <= DOUBLE_PRESS_MS &&
                    std::abs(x - s_touch.previousPos.x) <= DOUBLE_PRESS_DISTANCE &&
                    std::abs(y - s_touch.previousPos.y) <= DOUBLE_PRESS_DISTANCE;
    // A press can arrive without a release before it; the older timer must not fire for the new
    // touch.
    cancelTimer(s_touch.longTimer);
    s_touch.down = true;
    s_touch.start = s_touch.current = p;
    s_touch.nearStart = true;
    // A double press consumes both presses, so a third quick press starts anew.
    s_touch.havePrevious = !isDouble;
    s_touch.previousAt = now;
    s_touch.previousPos = p;
    s_touch.longTimer = Device::EventLoop::instance().addTimer(PLATFORM_LONG_PRESS_MS, [] {
        s_touch.longTimer = 0;
        if (s_touch.down && s_touch.nearStart && formTakesInput())
            s_form->RaiseTouch(TOUCH_LONG_PRESSED, s_touch.start, s_touch.current);
    });
    if (!formTakesInput()) return;
    // The screen objects act on presses: the second press of a double press is
    // a press as well.
    s_form->RaiseTouch(TOUCH_PRESSED, p, p);
    if (isDouble && formTakesInput()) s_form->RaiseTouch(TOUCH_DOUBLE_PRESSED, p, p);
}

void touchMove(int x, int y)
{
    if (!s_touch.down) return;  // a hovering mouse
    if (s_touch.current == Point(x, y)) return;
    s_touch.current = Point(x, y);
    if (std::abs(x - s_touch.start.x) > LONG_PRESS_SLOP || std::abs(y - s_touch.start.y) > LONG_PRESS_SLOP) {
        // Stays false for the rest of the touch: moving back to the start does not bring the long
        // press back.
        s_touch.nearStart = false;
        cancelTimer(s_touch.longTimer);
    }
    if (formTakesInput()) s_form->RaiseTouch(TOUCH_MOVED, s_touch.start, s_touch.current);
}

void touchUp(int x, int y)
{
    if (!s_touch.down) return;
    // Cleared before the handler runs, so a releaseTouch from inside it does not raise a second
    // release.
    s_touch.down = false;
    s_touch.current = Point(x, y);
    cancelTimer(s_touch.longTimer);
    if (formTakesInput()) s_form->RaiseTouch(TOUCH_RELEASED, s_touch.start, s_touch.current);
}

}  // namespace

void deliverTouch(TouchStatus kind, int x, int y)
{
    if (MessageBox* box = MessageBox::GetActive()) {
        // The box owns the input; a finger held on the form is let go.
        if (s_touch.down) {
            // The form gets no release event for this touch, and the later release is ignored if
            // the box has closed by then.
            s_touch.down = false;
            cancelTimer(s_touch.longTimer);
        }
        box->HandleTouch(kind, x, y);
        return;
    }
    switch (kind) {
    case TOUCH_PRESSED: touchDown(x, y); break;
    case TOUCH_MOVED: touchMove(x, y); break;
    case TOUCH_RELEASED: touchUp(x, y); break;
    default: break;  // long and double presses are timed here, not reported
    }
}

void releaseTouch()
{
    if (s_touch.down) deliverTouch(TOUCH_RELEASED, s_touch.current.x, s_touch.current.y);
}

void deliverKey(int keyCode, bool pressed)
{
    if (MessageBox* box = MessageBox::GetActive()) {
        // A key held on the form is let go: no long press fires under the box.
        auto held = s_keys.find(keyCode);
        // A key pressed under the box is not recorded, so letting it go after the box closes
        // raises nothing on the form.
        if (!pressed && held != s_keys.end()) {
            cancelTimer(held->second.longTimer);
            s_keys.erase(held);
        }
        box->HandleKey(keyCode, pressed);
        return;
    }
    KeyCode key = static_cast<KeyCode>(keyCode);
    auto it = s_keys.find(keyCode);
    if (pressed) {
        if (it != s_keys.end()) return;  // auto-repeat while held
        KeyState& k = s_keys[keyCode];
        k.longTimer = Device::EventLoop::instance().addTimer(PLATFORM_LONG_PRESS_MS, [keyCode, key] {
            // Looked up again because the entry may be gone by the time the timer fires; a
            // captured reference could dangle.
            auto held = s_keys.find(keyCode);
            if (held == s_keys.end()) return;
            held->second.longTimer = 0;
            if (formTakesInput()) s_form->RaiseKey(KEY_LONGPRESSED, key);
        });
        if (formTakesInput()) s_form->RaiseKey(KEY_PRESSED, key);
    } else {
        if (it == s_keys.end()) return;  // released without a press we saw
        cancelTimer(it->second.longTimer);
        s_keys.erase(it);
        if (formTakesInput()) s_form->RaiseKey(KEY_RELEASED, key);
    }
}

void requestTerminate()
{
    if (App::Application* a = App::Application::GetInstance()) {
        // A failed Terminate falls through to quitting the loop, as does having no application.
        if (!Osp::Base::IsFailed(a->Terminate())) return;
    }
    Device::EventLoop::instance().quit();
}

void deliverForeground(bool foreground)
{
    App::Application* a = App::Application::GetInstance();
    if (!a) return;
    if (foreground) a->OnForeground();
    else a->OnBackground();
}

void deliverScreen(bool on) { System::PowerManager::NotifyScreen(on); }

void deliverBatteryLevel(int level)
{
    if (App::Application* a = App::Application::GetInstance())
        a->OnBatteryLevelChanged(static_cast<System::BatteryLevel>(level));
}

void deliverLowMemory()
{
    if (App::Application* a = App::Application::GetInstance()) a->OnLowMemory();
}

void deliverOrientation(int status)
{
    if (!s_form) return;
    Orientation o = s_form->GetOrientation();
    if (o != ORIENTATION_AUTOMATIC && o != ORIENTATION_AUTOMATIC_FOUR_DIRECTION) return;
    s_form->RaiseOrientation(static_cast<OrientationStatus>(status));
}

void setInputForm(Controls::Form* form) { s_form = form; }
Controls::Form* inputForm() { return s_form; }

// Forgets held touches and keys without raising releases, and cancels their timers first so that
// none fires on the cleared state. The input form stays set.
void resetInput()
{
    cancelTimer(s_touch.longTimer);
    s_touch = TouchState{};
    for (auto& [code, k] : s_keys) cancelTimer(k.longTimer);
    s_keys.clear();
}

}}  // namespace Osp::Ui
