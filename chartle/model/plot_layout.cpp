#include "chartle/model/plot_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks run 4 × pad out from the axes; labels keep one pad more.
constexpr int kLabelGapPads = 5;

}  // namespace

LabelBox MeasureLabel(int characters, int charWidth, int charHeight, bool vertical) {
    double along = static_cast<double>(characters) * charWidth;
    if (vertical) return {static_cast<double>(charHeight), along};
    return {along, static_cast<double>(charHeight)};
}

double XLabelBottom(const ChartArea& area, int pad) {
    return area.offsetY + area.height - 5.0 * pad;
}

void LayOutHeight(const ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                  double margin) {
    double half = std::ceil(yBox.height / 2);
    double top = area.offsetY + std::max(half, margin) + 2 * pad;
    // Below the axis: the x marks, the lower half of the lowest value label and the joints.
    double below = std::max({static_cast<double>(kLabelGapPads * pad), half + pad, margin});
    scale.originY = XLabelBottom(area, pad) - xBox.height - below;
    scale.plotHeight = scale.originY - top;
}

double PlotTop(const Scale& scale) {
    return scale.originY - scale.plotHeight;
}

void LayOutWidth(const ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                 double margin, double rightRoom) {
    // The value axis stands `margin` left of the plot; the first x label is centred on the
    // plot's left edge and must not leave the image.
    double left = std::max(std::round(yBox.width) + (kLabelGapPads + 1) * pad + margin,
                           std::ceil(xBox.width / 2) + pad);
    scale.originX = area.offsetX + left;
    double right =
        area.offsetX + area.width - rightRoom - std::max(margin, xBox.width / 2) - 2 * pad;
    scale.plotWidth = right - scale.originX;
}

double YLabelRight(double axisX, int pad) {
    return axisX - kLabelGapPads * pad;
}
