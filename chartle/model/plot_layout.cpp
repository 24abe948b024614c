#include "chartle/model/plot_layout.h"

#include <algorithm>
#include <cmath>

LabelBox MeasureLabel(int characters, int charWidth, int charHeight, bool vertical) {
    double along = static_cast<double>(characters) * charWidth;
    if (vertical) return {static_cast<double>(charHeight), along};
    return {along, static_cast<double>(charHeight)};
}

void LayOutHeight(ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                  double margin) {
    int half = static_cast<int>(std::round(yBox.height / 2));
    area.height -= half;
    scale.plotHeight = area.height - std::max(margin, yBox.height / 2) - 4 * pad - xBox.height;
    area.offsetY += half + 2 * pad;
    scale.originY = area.offsetY + scale.plotHeight - margin / 2;
}

void LayOutWidth(const ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                 double margin) {
    scale.plotWidth = area.width - std::max(margin, xBox.width / 2) - 4 * pad - yBox.width;
    scale.originX = std::round(yBox.width) + (pad > 0 ? 3 * pad : 1) + area.offsetX;
}
