#pragma once
// Any-angle rotation by nearest neighbour into a reusable premultiplied
// scratch image, which the canvas then composes OVER its target. Our own loop
// is faster here than a transformed pixman composite.

#include <cstdint>
#include <vector>

#include "platform/graphics/Types.h"

typedef union pixman_image pixman_image_t;

namespace Osp { namespace Graphics {

struct RotateSource {
    const uint32_t* pixels = nullptr;       // premultiplied
    int width = 0, height = 0, stride = 0;  // stride in pixels
    bool opaque = false;                    // x8 pixels: alpha is forced to 255
};

class RotateScratch {
public:
    RotateScratch() = default;
    ~RotateScratch();
    RotateScratch(const RotateScratch&) = delete;
    RotateScratch& operator=(const RotateScratch&) = delete;

    // Renders src turned clockwise by degrees (0..359) about (pivotX, pivotY),
    // the pivot landing on (atX, atY), cut to clip. Returns the scratch image
    // whose top-left box.width x box.height pixels belong at box, or null when
    // nothing falls inside the clip.
    pixman_image_t* render(const RotateSource& src, int degrees, int pivotX, int pivotY, int atX, int atY,
                           const Rectangle& clip, Rectangle& box);

private:
    std::vector<uint32_t> m_pixels;
    int m_width = 0, m_height = 0;
    pixman_image_t* m_image = nullptr;
};

}}  // namespace Osp::Graphics
