#include "chartle/canvas/wedge.h"

#include <cstdint>

#include "chartle/canvas/trig_tables.h"

namespace {

int ReduceAngle(int degree) {
    return ((degree % 360) + 360) % 360;
}

}  // namespace

std::vector<WedgePoint> WedgeRim(int cx, int cy, int width, int height, int start, int end) {
    // 64 bits: a radius far outside the image times 1024 does not fit an int.
    int64_t rx = width / 2;
    int64_t ry = height / 2;
    int s = ReduceAngle(start);
    int e = ReduceAngle(end);
    if (s >= e) e += 360;
    std::vector<WedgePoint> rim;
    rim.reserve(e - s + 1);
    for (int i = s; i <= e; ++i) {
        rim.push_back({static_cast<int>(cx + CosTable(i) * rx / 1024),
                       static_cast<int>(cy + SinTable(i) * ry / 1024)});
    }
    return rim;
}
