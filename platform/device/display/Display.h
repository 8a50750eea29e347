#pragma once
// A display backend: shows the screen's frame buffer and feeds input to the
// UI layer (platform/ui/InputSink.h). The SDL2 window or the headless one is
// chosen from the device profile.

#include <string>

namespace Osp { namespace Device {

class Display {
public:
    virtual ~Display() = default;
    static Display& instance();   // created on first use from profile().headless
    virtual bool open() = 0;      // false when the backend cannot start
    virtual void present() = 0;   // shows screenBuffer() as it is now
    virtual void pollInput() = 0; // delivers pending input; called once per loop turn
    virtual void close() = 0;
    // PNG of the last presented frame.
    virtual bool writeScreenshot(const std::string& path) = 0;
};

}}  // namespace Osp::Device
