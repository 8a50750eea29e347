#pragma once
// The screen's pixels, 0xAARRGGBB, row by row. Screen canvases draw here; the
// display backend presents it (window) or writes it as PNG (headless).

#include <cstdint>
#include <vector>

namespace Osp { namespace Device {

struct FrameBuffer {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height, stride == width
    uint64_t presented = 0;        // count of frames shown

    // Sizes the buffer (to the profile's screen size when w or h is 0), black.
    void resize(int w = 0, int h = 0);
    uint32_t* data() { return pixels.data(); }
};

FrameBuffer& screenBuffer();

}}  // namespace Osp::Device
