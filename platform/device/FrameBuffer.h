#pragma once
// The screen's pixels, 0xAARRGGBB, row by row. Screen canvases draw here; the
// display backend presents it (window) or writes it as PNG (headless).

#include <cstdint>
#include <vector>

#include "platform/graphics/DirtyRegion.h"

namespace Osp { namespace Device {

struct FrameBuffer {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height, stride == width
    uint64_t presented = 0;        // count of frames shown
    // Drawn since the last present: what the display must show again.
    Graphics::DirtyRegion damage;
    // The canvas that drew last (identity only); null after a resize.
    const void* lastWriter = nullptr;

    // Sizes the buffer (to the profile's screen size when w or h is 0), black;
    // the whole frame is damaged and no canvas's drawing is kept.
    void resize(int w = 0, int h = 0);
    uint32_t* data() { return pixels.data(); }
};

FrameBuffer& screenBuffer();

}}  // namespace Osp::Device
