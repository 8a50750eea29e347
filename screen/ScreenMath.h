#pragma once
// Coordinate arithmetic for screen objects. Positions and sizes come from skin
// files, so sums are made wide; what goes to the painter is kept within
// +-2^24 pixels, far off any screen, so that the drawing layers below can add
// clip and image sizes to it without overflowing.

#include <climits>
#include <cmath>

namespace screenmath {

constexpr long long DRAW_LIMIT = 1LL << 24;

inline int clampToInt(long long v)
{
    if (v < -DRAW_LIMIT) return static_cast<int>(-DRAW_LIMIT);
    if (v > DRAW_LIMIT) return static_cast<int>(DRAW_LIMIT);
    return static_cast<int>(v);
}

// Truncation toward zero; NaN gives 0 and values beyond int range stop at its ends.
inline int truncToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

// True when left <= p < left + size.
inline bool inSpan(int p, int left, int size)
{
    long long d = static_cast<long long>(p) - left;
    return d >= 0 && d < size;
}

}  // namespace screenmath
