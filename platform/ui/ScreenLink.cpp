#include "platform/ui/internal/ScreenLink.h"

#include "platform/device/FrameBuffer.h"
#include "platform/device/display/Display.h"

namespace Osp { namespace Ui {

namespace {
bool s_open = false;
}  // namespace

void setDisplayOpen(bool open) { s_open = open; }
bool displayOpen() { return s_open; }

void presentScreen()
{
    if (s_open) Device::Display::instance().present();
    else ++Device::screenBuffer().presented;
}

}}  // namespace Osp::Ui
