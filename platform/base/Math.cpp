/*
 * Hands its calculations to the C++ standard library, so angles are in radians and bad input shows
 * in the value: Sqrt(-1) gives NaN, not an error code.
 */
#include "platform/base/Math.h"

#include <cmath>

namespace Osp { namespace Base { namespace Utility {

double Math::GetPi() { return 3.141592653589793; }
double Math::Pow(double x, double y) { return std::pow(x, y); }
double Math::Sqrt(double x) { return std::sqrt(x); }
double Math::Ceiling(double x) { return std::ceil(x); }
double Math::Floor(double x) { return std::floor(x); }
double Math::Sin(double x) { return std::sin(x); }
double Math::Cos(double x) { return std::cos(x); }
double Math::ArcTan(double x) { return std::atan(x); }
double Math::Abs(double x) { return std::fabs(x); }

}}}  // namespace Osp::Base::Utility
