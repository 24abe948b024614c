#pragma once

#include <cmath>

// Rounds half away from zero into a pixel coordinate. Values far outside any image (and the
// NaN of a degenerate range) land well outside it, where libgd clips them.
inline int RoundPixel(double v) {
    constexpr double kFar = 1e7;
    if (std::isnan(v)) return static_cast<int>(-kFar);
    if (v > kFar) return static_cast<int>(kFar);
    if (v < -kFar) return static_cast<int>(-kFar);
    return static_cast<int>(std::round(v));
}

// How many steps of `step` fit in `span`, bounded so that no axis loops for ever.
inline int StepCount(double span, double step) {
    constexpr double kMost = 10000;
    double count = std::floor(span / step + 0.5);
    if (!(count >= 0)) return 0;
    return static_cast<int>(count > kMost ? kMost : count);
}
