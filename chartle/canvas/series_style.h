#pragma once

#include <cstdint>

// Fill patterns of the colour cycle.
enum PatternState : int { kSolid = 1, kDashed = 2, kDotted = 3, kDashDot = 4 };

// How one series (or one pie slice) is drawn.
struct SeriesStyle {
    int32_t thickness = 1;
    int patternState = kSolid;
    int32_t colour = 0;  // red in the low byte
};
