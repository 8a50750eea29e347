#pragma once
// Replays an input script on the device clock. Times count from the first
// poll, i.e. from the first turn of the event loop.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/device/display/DisplayInput.h"
#include "platform/device/display/InputScript.h"

namespace Osp { namespace Device {

class InputScriptPlayer {
public:
    InputScriptPlayer() = default;
    ~InputScriptPlayer();
    InputScriptPlayer(const InputScriptPlayer&) = delete;
    InputScriptPlayer& operator=(const InputScriptPlayer&) = delete;

    // Replaces the actions; replay starts again at the next poll.
    void load(std::vector<InputAction> actions);
    // Delivers every action that is due, in order; screenshot actions go to
    // the backend's screenshot.
    void poll(const DisplayInput& input, const std::function<void(const std::string&)>& screenshot = {});
    bool finished() const { return m_next >= m_actions.size(); }

private:
    void scheduleWake();
    void cancelWake();

    std::vector<InputAction> m_actions;
    size_t m_next = 0;
    bool m_started = false;
    long long m_startMs = 0;
    int m_wakeTimer = 0;
    long long m_wakeDue = -1;
};

}}  // namespace Osp::Device
