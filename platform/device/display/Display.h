#pragma once
// A display backend: shows the screen's frame buffer and feeds input to the
// UI layer (platform/ui/InputSink.h). The SDL2 window or the headless one is
// chosen from the device profile.

#include <memory>
#include <string>

namespace Osp { namespace Device {

class Display {
public:
    virtual ~Display() = default;
    static Display& instance();  // created on first use from profile().headless
    // Closes and drops the current backend; the next instance() chooses again
    // from the profile (the launcher falls back to headless this way).
    static void resetInstance();
    // A backend wired to the UI layer's input sink.
    static std::unique_ptr<Display> create(bool headless);

    virtual bool open() = 0;       // false when the backend cannot start; true again when open
    virtual void present() = 0;    // shows screenBuffer() as it is now
    virtual void pollInput() = 0;  // delivers pending input; called once per loop turn
    virtual void close() = 0;
    // PNG of the last presented frame.
    virtual bool writeScreenshot(const std::string& path) = 0;
    virtual bool isHeadless() const = 0;
    // How often input from the window system woke the event loop at once.
    virtual unsigned long long inputWakeups() const { return 0; }

    // The path of the last screenshot written successfully, empty when none.
    const std::string& writtenScreenshot() const { return m_writtenScreenshot; }

protected:
    std::string m_writtenScreenshot;
};

}}  // namespace Osp::Device
