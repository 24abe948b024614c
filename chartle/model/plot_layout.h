#pragma once

#include "chartle/model/scale.h"

// The part of the image the chart may still use; the layout steps take room from it.
struct ChartArea {
    int offsetX = 0;
    int offsetY = 0;
    int width = 0;
    int height = 0;
};

// The room the longest axis label takes: characters × character width along the text and one
// character height across it.
struct LabelBox {
    double width = 0;
    double height = 0;
};

LabelBox MeasureLabel(int characters, int charWidth, int charHeight, bool vertical);

// Where the x labels end: 5 × pad above the bottom of the area.
double XLabelBottom(const ChartArea& area, int pad);

// Takes the room above and below the plot: sets plotHeight and originY. Above the plot stands
// half a value label, below it the marks and the x labels. `margin` is the room the plot's own
// marks (joints) need beyond its edges.
void LayOutHeight(const ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                  double margin);

// The top edge of the plot that LayOutHeight left.
double PlotTop(const Scale& scale);

// Takes the room left and right of the plot: sets plotWidth and originX. Left of the plot stand
// the value axis (`margin` away), its marks and labels; right of it half an x label and
// `rightRoom` (the legend).
void LayOutWidth(const ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                 double margin, double rightRoom);

// Where the value labels end on the right: left of the y marks of the axis at `axisX`.
double YLabelRight(double axisX, int pad);
