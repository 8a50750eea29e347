/*
 * Keeps a private copy of the last presented frame, so screenshots show what was presented even if
 * drawing has gone on since. keepFrame refreshes that copy from the buffer's damage, and the
 * script player can request screenshots of it while input is replayed.
 */
#include "platform/device/display/DisplayBase.h"

#include <algorithm>
#include <cstdio>

#include "platform/device/DeviceProfile.h"
#include "platform/device/FrameBuffer.h"
#include "platform/media/internal/PngFile.h"

namespace Osp { namespace Device {

void DisplayBase::loadScript()
{
    if (m_scriptLoaded) return;
    // Set even when no path is given, so the profile's script path counts only at the first call.
    m_scriptLoaded = true;
    const std::string& path = profile().inputScriptPath;
    if (path.empty()) return;
    InputScript script = InputScript::load(path);
    script.reportErrors(path);
    m_script.load(std::move(script.actions));
}

void DisplayBase::pollScript()
{
    m_script.poll(m_input, [this](const std::string& path) {
        const std::string kept = m_writtenScreenshot;  // the exit screenshot's record stays its own
        if (writeScreenshot(path)) std::printf("screenshot: %s\n", path.c_str());
        else std::fprintf(stderr, "input script: could not write the screenshot '%s'\n", path.c_str());
        std::fflush(stdout);
        m_writtenScreenshot = kept;
    });
}

Graphics::DirtyRegion DisplayBase::keepFrame()
{
    FrameBuffer& fb = screenBuffer();
    const Graphics::Rectangle whole(0, 0, fb.width, fb.height);
    Graphics::DirtyRegion changed = fb.damage;
    fb.damage.clear();
    // The partial copy below needs an earlier frame of the same size to patch; otherwise
    // everything is copied and reported as changed.
    if (m_presented == 0 || m_width != fb.width || m_height != fb.height || m_shown.size() != fb.pixels.size()) {
        m_width = fb.width;
        m_height = fb.height;
        m_shown = fb.pixels;
        changed.clear();
        changed.add(whole);
    } else {
        // Damage may reach past the screen; clipping keeps the row copies inside both pixel
        // arrays.
        changed.clipTo(whole);
        for (const Graphics::Rectangle& r : changed)
            for (int y = r.y; y < r.y + r.height; ++y) {
                // Rows are fb.width pixels apart: x 10, y 2 on a 480-wide screen is index 970.
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(fb.width) + static_cast<size_t>(r.x);
                std::copy_n(fb.pixels.begin() + static_cast<std::ptrdiff_t>(at), r.width,
                            m_shown.begin() + static_cast<std::ptrdiff_t>(at));
            }
    }
    m_lastPixels = changed.area();
    ++m_presented;
    ++fb.presented;
    return changed;
}

// Before the first keepFrame the copy is empty, so all three getters fall back to the live buffer
// together.
int DisplayBase::shownWidth() const { return m_presented ? m_width : screenBuffer().width; }
int DisplayBase::shownHeight() const { return m_presented ? m_height : screenBuffer().height; }
const std::vector<uint32_t>& DisplayBase::shownPixels() const { return m_presented ? m_shown : screenBuffer().pixels; }

bool DisplayBase::writeScreenshot(const std::string& path)
{
    const std::vector<uint32_t>& px = shownPixels();
    const int w = shownWidth(), h = shownHeight();
    if (px.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
    if (!Media::writePngFile(path, px.data(), w, h, w)) return false;
    // Recorded only after the file was written, so a failed attempt keeps the earlier path.
    m_writtenScreenshot = path;
    return true;
}

}}  // namespace Osp::Device
