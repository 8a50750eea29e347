#pragma once
// Conversions between straight and premultiplied ARGB8888 words, rounded the
// way the compositor rounds so that drawn and read-back values agree.

#include <cstdint>

namespace Osp { namespace Graphics {

// c * a / 255, rounded to nearest.
inline uint32_t mulUn8(uint32_t c, uint32_t a)
{
    uint32_t t = c * a + 0x80u;
    return ((t >> 8) + t) >> 8;
}

inline uint32_t premultiply(uint32_t argb)
{
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    return (a << 24) | (mulUn8((argb >> 16) & 0xFF, a) << 16) | (mulUn8((argb >> 8) & 0xFF, a) << 8) |
           mulUn8(argb & 0xFF, a);
}

inline uint32_t unpremultiply(uint32_t p)
{
    uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    auto un = [a](uint32_t c) {
        uint32_t v = (c * 255u + a / 2) / a;
        return v > 255u ? 255u : v;
    };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

// RGB565 to opaque ARGB8888, low bits filled from the top bits as the compositor does.
inline uint32_t expand565(uint16_t d)
{
    uint32_t r = (d >> 11) & 0x1F, g = (d >> 5) & 0x3F, b = d & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

inline uint16_t pack565(uint32_t argb)
{
    return static_cast<uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
}

}}  // namespace Osp::Graphics
