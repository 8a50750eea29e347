/*
 * Owns the one active backend and picks its kind when instance() first needs it. Creation does not
 * open the backend; that is left to the caller.
 */
#include "platform/device/display/Display.h"

#include "platform/device/DeviceProfile.h"
#include "platform/device/display/HeadlessDisplay.h"
#include "platform/device/display/SdlDisplay.h"

namespace Osp { namespace Device {

namespace {
std::unique_ptr<Display>& current()
{
    static std::unique_ptr<Display> display;
    return display;
}
}  // namespace

std::unique_ptr<Display> Display::create(bool headless)
{
    if (headless) return std::make_unique<HeadlessDisplay>(DisplayInput::uiSink());
    return std::make_unique<SdlDisplay>(DisplayInput::uiSink());
}

Display& Display::instance()
{
    std::unique_ptr<Display>& d = current();
    if (!d) d = create(profile().headless);
    return *d;
}

void Display::resetInstance()
{
    // References obtained from instance() dangle after this, so callers must fetch the display
    // again.
    std::unique_ptr<Display>& d = current();
    if (d) d->close();
    d.reset();
}

}}  // namespace Osp::Device
