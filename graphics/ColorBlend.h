#pragma once
// Colour word blends used by the pixmap effects: composing one straight-alpha
// colour over another, and the bilinear mix of four corner colours. The inline
// forms (colorblend::, in BlendMath.h) are for the effect loops; the named
// functions are the public API.

#include <cstdint>

#include "platform/graphics/BlendMath.h"

// The top colour composed over the bottom colour (0xAARRGGBB words).
unsigned long MergeColorOverColor_old(unsigned long bottom, unsigned long top);
// Bilinear mix of the corners c1 top-left, c2 top-right, c3 bottom-left,
// c4 bottom-right; fx left to right, fy top to bottom, each clamped to 0..1.
unsigned long colorMix(unsigned long c1, unsigned long c2, unsigned long c3, unsigned long c4, float fx, float fy);
