#pragma once
// The inline colour-word blends behind MergeColorOverColor_old and colorMix
// (graphics/ColorBlend.h), here so that the pixel kernels can use them too.

#include <cstdint>

namespace colorblend {

inline uint32_t mergeOver(uint32_t bottom, uint32_t top)
{
    const uint32_t ta = top >> 24;
    if (ta == 0) return bottom;
    if (ta == 255) return top;
    const uint32_t ba = bottom >> 24;
    if (ba == 0) return top;
    const uint32_t outA = (((255 - ta) * ba + 256 * ta + 255) >> 8) & 0xFF;
    const uint32_t k = outA ? (256 * ta) / outA : 0;
    const uint32_t rb = (bottom & 0x00FF00FFu) * (255 - k) + (top & 0x00FF00FFu) * k;
    const uint32_t g = (bottom & 0x0000FF00u) * (255 - k) + (top & 0x0000FF00u) * k;
    return (outA << 24) + (((rb & 0xFF00FF00u) + (g & 0x00FF0000u)) >> 8);
}

// The four weights of a mix at clamped (fx, fy), each truncated from a
// single-precision product times 256.
struct MixWeights {
    uint32_t w1, w2, w3, w4;
};

inline float clampUnit(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

inline MixWeights mixWeights(float fx, float fy)
{
    fx = clampUnit(fx);
    fy = clampUnit(fy);
    const float gx = 1.0f - fx, gy = 1.0f - fy;
    return MixWeights{static_cast<uint32_t>(gx * gy * 256.0f), static_cast<uint32_t>(fx * gy * 256.0f),
                      static_cast<uint32_t>(gx * fy * 256.0f), static_cast<uint32_t>(fx * fy * 256.0f)};
}

inline uint32_t mix(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, const MixWeights& w)
{
    const uint32_t rb =
        (c1 & 0x00FF00FFu) * w.w1 + (c2 & 0x00FF00FFu) * w.w2 + (c3 & 0x00FF00FFu) * w.w3 + (c4 & 0x00FF00FFu) * w.w4;
    const uint32_t ag = ((c1 >> 8) & 0x00FF00FFu) * w.w1 + ((c2 >> 8) & 0x00FF00FFu) * w.w2 +
                        ((c3 >> 8) & 0x00FF00FFu) * w.w3 + ((c4 >> 8) & 0x00FF00FFu) * w.w4;
    return ((rb >> 8) & 0x00FF00FFu) + (ag & 0xFF00FF00u);
}

}  // namespace colorblend
