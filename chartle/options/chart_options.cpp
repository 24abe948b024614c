#include "chartle/options/chart_options.h"

ChartOptions DefaultChartOptions() {
    ChartOptions options;
    options.xLabelFont = {&SmallFont(), kBlack, 1, nullptr};
    options.yLabelFont = {&SmallFont(), kBlack, 0, nullptr};
    // The legend never draws upwards; the flag is set all the same.
    options.legendFont = {&SmallFont(), kBlack, 1, nullptr};
    return options;
}

const char*& DateFormat() {
    static const char* format = nullptr;
    return format;
}
