/*
 * Approximates an elliptical sector by a fan of triangles, one per degree, which share the centre
 * and join each rim point to the one before.
 */
#include "chartle/canvas/fill_wedge.h"

#include <cstdint>

#include "chartle/canvas/trig_tables.h"

namespace {

int ReduceAngle(int degree) {
    // The remainder of a negative angle is negative, hence the second step: -90 becomes 270.
    return ((degree % 360) + 360) % 360;
}

}  // namespace

void FillWedge(gdImagePtr image, int cx, int cy, int width, int height, int start, int end,
               int pen) {
    // 64 bits: a radius far outside the image times 1024 does not fit an int.
    int64_t rx = width / 2;
    int64_t ry = height / 2;
    int s = ReduceAngle(start);
    int e = ReduceAngle(end);
    // From 350 to 10 the loop runs up to 370.
    if (s >= e) e += 360;
    gdPoint triangle[3];
    triangle[0] = {cx, cy};
    for (int i = s; i <= e; ++i) {
        gdPoint point = {static_cast<int>(cx + CosTable(i) * rx / 1024),
                         static_cast<int>(cy + SinTable(i) * ry / 1024)};
        if (i > s) {
            triangle[2] = point;
            gdImageFilledPolygon(image, triangle, 3, pen);
        }
        triangle[1] = point;
    }
}
