#pragma once

#include <vector>

struct WedgePoint {
    int x = 0;
    int y = 0;
};

// The rim of a wedge of the ellipse (width × height around cx, cy) from `start` to `end`
// degrees: one point a whole degree, from the trigonometric tables in integer arithmetic, so
// that wedges and outlines meet. Both ends are brought into 0..359 first; when the start is
// then not below the end, the end gains 360.
std::vector<WedgePoint> WedgeRim(int cx, int cy, int width, int height, int start, int end);
