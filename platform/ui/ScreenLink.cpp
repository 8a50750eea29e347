#include "platform/ui/internal/ScreenLink.h"

#include <vector>

#include "platform/device/DatagramLog.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/Display.h"
#include "platform/ui/MessageBox.h"

namespace Osp { namespace Ui {

namespace {
bool s_open = false;
}  // namespace

void setDisplayOpen(bool open) { s_open = open; }
bool displayOpen() { return s_open; }

void presentScreen()
{
    Device::logDatagramEvent("screen", "present");
    if (!s_open) {
        ++Device::screenBuffer().presented;
        return;
    }
    // While a box is up the form keeps drawing into the frame buffer as ever;
    // only the frame shown gets the box laid over it, and the form's own
    // pixels are put back right after, so a later draw or present never
    // stacks a second shade or box on top of the first.
    Device::FrameBuffer& fb = Device::screenBuffer();
    std::vector<uint32_t> formPixels;
    const void* formWriter = fb.lastWriter;
    if (Controls::MessageBox::GetActive()) {
        formPixels = fb.pixels;
        Controls::MessageBox::DrawActiveOver();
    }
    Device::Display::instance().present();
    if (!formPixels.empty()) {
        fb.pixels.swap(formPixels);
        // The buffer holds the form's drawing again, so the form may go on
        // repainting only what changes; the frame shown differs from it
        // wherever the box lay, so the next present shows the whole frame.
        fb.lastWriter = formWriter;
        fb.damage.add(Graphics::Rectangle(0, 0, fb.width, fb.height));
    }
}

}}  // namespace Osp::Ui
