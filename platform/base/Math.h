/*
 * Groups stateless double-precision functions; the trigonometric ones take or return radians, and
 * nothing here reports failure through a result code.
 */
#pragma once

namespace Osp { namespace Base { namespace Utility {

class Math {
public:
    static double GetPi();
    static double Pow(double x, double y);
    static double Sqrt(double x);
    static double Ceiling(double x);
    static double Floor(double x);
    static double Sin(double x);
    static double Cos(double x);
    static double ArcTan(double x);
    static double Abs(double x);
};

}}}  // namespace Osp::Base::Utility
