#include "platform/device/display/InputScriptPlayer.h"

#include "platform/device/Clock.h"
#include "platform/device/EventLoop.h"

namespace Osp { namespace Device {

InputScriptPlayer::~InputScriptPlayer() { cancelWake(); }

void InputScriptPlayer::load(std::vector<InputAction> actions)
{
    cancelWake();
    m_actions = std::move(actions);
    m_next = 0;
    m_started = false;
}

void InputScriptPlayer::poll(const DisplayInput& input, const std::function<void(const std::string&)>& screenshot)
{
    if (finished()) return;
    const long long now = clock().nowMs();
    if (!m_started) {
        m_started = true;
        m_startMs = now;
    }
    // A handler may run a nested loop (a message box) that polls again; taking
    // each action before delivering it keeps every action delivered once.
    while (!finished() && m_startMs + m_actions[m_next].atMs <= clock().nowMs()) {
        const InputAction a = m_actions[m_next++];
        switch (a.kind) {
        case InputAction::PRESS:
            if (input.touch) input.touch(Ui::TOUCH_PRESSED, a.x, a.y);
            break;
        case InputAction::MOVE:
            if (input.touch) input.touch(Ui::TOUCH_MOVED, a.x, a.y);
            break;
        case InputAction::RELEASE:
            if (input.touch) input.touch(Ui::TOUCH_RELEASED, a.x, a.y);
            break;
        case InputAction::KEY_DOWN:
        case InputAction::KEY_UP:
            if (input.key) input.key(a.key, a.kind == InputAction::KEY_DOWN);
            break;
        case InputAction::QUIT:
            if (input.terminate) input.terminate();
            break;
        case InputAction::SCREENSHOT:
            if (screenshot) screenshot(a.path);
            break;
        }
    }
    scheduleWake();
}

// The loop waits for its next timer, so an empty timer at the next action's
// time makes the loop turn (and poll) when that action falls due.
void InputScriptPlayer::scheduleWake()
{
    if (finished()) {
        cancelWake();
        return;
    }
    const long long due = m_startMs + m_actions[m_next].atMs;
    if (due == m_wakeDue) return;
    cancelWake();
    m_wakeDue = due;
    m_wakeTimer = EventLoop::instance().addTimer(due - clock().nowMs(), [this] {
        m_wakeTimer = 0;
        m_wakeDue = -1;
    });
}

void InputScriptPlayer::cancelWake()
{
    if (m_wakeTimer) EventLoop::instance().cancelTimer(m_wakeTimer);
    m_wakeTimer = 0;
    m_wakeDue = -1;
}

}}  // namespace Osp::Device
