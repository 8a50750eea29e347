#pragma once
// What both backends share: the input script, the copy of the last presented
// frame and its PNG.

#include <cstdint>
#include <vector>

#include "platform/device/display/Display.h"
#include "platform/device/display/DisplayInput.h"
#include "platform/device/display/InputScriptPlayer.h"

namespace Osp { namespace Device {

class DisplayBase : public Display {
public:
    explicit DisplayBase(DisplayInput input) : m_input(std::move(input)) {}

    bool writeScreenshot(const std::string& path) override;

    // The last presented frame (the screen buffer as it is, before any present).
    int shownWidth() const;
    int shownHeight() const;
    const std::vector<uint32_t>& shownPixels() const;
    uint64_t presentedCount() const { return m_presented; }

protected:
    // Loads profile().inputScriptPath once, reporting its bad lines.
    void loadScript();
    // Copies the screen buffer as the shown frame.
    void keepFrame();
    // Replays the input script; its screenshots are written (or reported) here.
    void pollScript();

    DisplayInput m_input;

private:
    InputScriptPlayer m_script;
    bool m_scriptLoaded = false;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_shown;
    uint64_t m_presented = 0;
};

}}  // namespace Osp::Device
