#pragma once
// Coordinate arithmetic for screen objects. Positions and sizes come from skin
// files, so sums are made wide and brought back into int range instead of
// overflowing.

#include <climits>
#include <cmath>

namespace screenmath {

inline int clampToInt(long long v)
{
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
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
