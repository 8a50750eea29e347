/*
 * Owns the one screen buffer, sized from the profile on first use.
 */
#include "platform/device/FrameBuffer.h"

#include "platform/device/DeviceProfile.h"

namespace Osp { namespace Device {

void FrameBuffer::resize(int w, int h)
{
    // One missing side replaces both: resize(100, 0) gives the profile's full size, not a width of
    // 100.
    if (w <= 0 || h <= 0) {
        w = profile().screenWidth;
        h = profile().screenHeight;
    }
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    damage.clear();
    damage.add(Graphics::Rectangle(0, 0, w, h));
    lastWriter = nullptr;
}

FrameBuffer& screenBuffer()
{
    static FrameBuffer fb;
    if (fb.pixels.empty()) fb.resize();
    return fb;
}

}}  // namespace Osp::Device
