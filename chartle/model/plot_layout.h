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

// Takes the room above and below the plot: sets plotHeight and originY. `margin` is the
// renderer's minimum vertical margin.
void LayOutHeight(ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                  double margin);

// Takes the room left and right of the plot: sets plotWidth and originX.
void LayOutWidth(const ChartArea& area, Scale& scale, LabelBox xBox, LabelBox yBox, int pad,
                 double margin);
