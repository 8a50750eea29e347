/*
 * Drops bits above the low 32 of the colour words and forwards them to the inline blends, so these
 * functions keep no state of their own.
 */
#include "graphics/ColorBlend.h"

unsigned long MergeColorOverColor_old(unsigned long bottom, unsigned long top)
{
    return colorblend::mergeOver(static_cast<uint32_t>(bottom), static_cast<uint32_t>(top));
}

unsigned long colorMix(unsigned long c1, unsigned long c2, unsigned long c3, unsigned long c4, float fx, float fy)
{
    return colorblend::mix(static_cast<uint32_t>(c1), static_cast<uint32_t>(c2), static_cast<uint32_t>(c3),
                           static_cast<uint32_t>(c4), colorblend::mixWeights(fx, fy));
}
