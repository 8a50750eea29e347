#pragma once
// What both backends share: the input script, the copy of the last presented
// frame and its PNG.

#include <cstdint>
#include <vector>

#include "platform/device/display/Display.h"
#include "platform/device/display/DisplayInput.h"
#include "platform/device/display/InputScriptPlayer.h"
#include "platform/graphics/DirtyRegion.h"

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
    // Pixels copied by the last present (the whole frame, or only its damage).
    int64_t lastPresentedPixels() const { return m_lastPixels; }

protected:
    // Loads profile().inputScriptPath once, reporting its bad lines.
    void loadScript();
    // Copies what changed in the screen buffer into the shown frame and
    // returns those rectangles (the whole frame when its size changed or none
    // was shown yet); the buffer's damage is cleared.
    Graphics::DirtyRegion keepFrame();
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
    int64_t m_lastPixels = 0;
};

}}  // namespace Osp::Device
