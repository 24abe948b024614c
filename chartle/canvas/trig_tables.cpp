/*
 * Builds 360-entry integer cosine and sine tables on the first lookup and serves later lookups
 * from them.
 */
#include "chartle/canvas/trig_tables.h"

#include <array>
#include <cmath>

namespace {

struct Tables {
    std::array<int, 360> cos{};
    std::array<int, 360> sin{};
};

// Exact values such as cos 60° = 0.5 must give 512, not 511 from rounding noise.
int Scaled(double v) {
    double scaled = 1024.0 * v;
    double nearest = std::round(scaled);
    // A value within 1e-9 of a whole number snaps to it; others lose their fraction, so 1024 * cos
    // 45° = 724.08 gives 724.
    if (std::fabs(scaled - nearest) < 1e-9) return static_cast<int>(nearest);
    return static_cast<int>(std::trunc(scaled));
}

const Tables& TheTables() {
    static const Tables tables = [] {
        Tables t;
        for (int d = 0; d < 360; ++d) {
            double radians = d * M_PI / 180.0;
            t.cos[d] = Scaled(std::cos(radians));
            t.sin[d] = Scaled(std::sin(radians));
        }
        return t;
    }();
    return tables;
}

int Wrap(int degree) {
    // The remainder of a negative number is negative in C++, hence the added turn: -90 gives -90 +
    // 360 = 270.
    return ((degree % 360) + 360) % 360;
}

}  // namespace

int CosTable(int degree) {
    return TheTables().cos[Wrap(degree)];
}
int SinTable(int degree) {
    return TheTables().sin[Wrap(degree)];
}
