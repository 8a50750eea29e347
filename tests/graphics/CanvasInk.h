#pragma once
// Reading what a drawing left on an off-screen canvas: the pixels that differ
// from a background colour, as one bounding box or as line bands.

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/graphics/Canvas.h"

namespace zimtest {

inline std::vector<uint32_t> canvasPixels(const Osp::Graphics::Canvas& c)
{
    std::vector<uint32_t> px;
    const Osp::Graphics::Rectangle b = c.GetBounds();
    c.ReadPixels(b, px);
    return px;
}

inline uint32_t pixelAt(const Osp::Graphics::Canvas& c, int x, int y)
{
    std::vector<uint32_t> px;
    c.ReadPixels(Osp::Graphics::Rectangle(x, y, 1, 1), px);
    return px.empty() ? 0 : px[0];
}

// Bounding box of the pixels inside area that are not bg; width 0 when none.
inline Osp::Graphics::Rectangle inkBounds(const Osp::Graphics::Canvas& c, uint32_t bg,
                                          Osp::Graphics::Rectangle area = Osp::Graphics::Rectangle(0, 0, -1, -1))
{
    const Osp::Graphics::Rectangle b = c.GetBounds();
    if (area.width < 0) area = b;
    const std::vector<uint32_t> px = canvasPixels(c);
    int x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
    for (int y = area.y; y < area.y + area.height && y < b.height; ++y)
        for (int x = area.x; x < area.x + area.width && x < b.width; ++x)
            if (px[static_cast<size_t>(y) * b.width + x] != bg) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return Osp::Graphics::Rectangle(0, 0, 0, 0);
    return Osp::Graphics::Rectangle(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// One bounding box per band of rows holding ink, top to bottom.
inline std::vector<Osp::Graphics::Rectangle> inkLines(const Osp::Graphics::Canvas& c, uint32_t bg)
{
    const Osp::Graphics::Rectangle b = c.GetBounds();
    const std::vector<uint32_t> px = canvasPixels(c);
    std::vector<Osp::Graphics::Rectangle> out;
    int top = -1;
    for (int y = 0; y <= b.height; ++y) {
        bool ink = false;
        for (int x = 0; y < b.height && x < b.width && !ink; ++x) ink = px[static_cast<size_t>(y) * b.width + x] != bg;
        if (ink && top < 0) top = y;
        if (!ink && top >= 0) {
            out.push_back(inkBounds(c, bg, Osp::Graphics::Rectangle(0, top, b.width, y - top)));
            top = -1;
        }
    }
    return out;
}

}  // namespace zimtest

namespace Osp { namespace Graphics {
inline void PrintTo(const Rectangle& r, std::ostream* os)
{
    *os << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}
}}  // namespace Osp::Graphics
