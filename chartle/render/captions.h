#pragma once

#include "chartle/render/chart.h"

// The x caption below the chart and the y caption up its left side; both take their room
// from the chart area.
void DrawCaptions(Chart& chart);

// Keeps the title's row at the top of the chart area free of the chart.
void ReserveTitle(Chart& chart);

// The title (the caption option) in the row ReserveTitle kept.
void DrawTitle(Chart& chart);
