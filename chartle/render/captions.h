#pragma once

#include "chartle/render/chart.h"

// The x caption below the chart and the y caption up its left side; both take their room
// from the chart area.
void DrawCaptions(Chart& chart);

// The title (the caption option) along the top, over everything else.
void DrawTitle(Chart& chart);
