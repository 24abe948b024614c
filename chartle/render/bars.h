#pragma once

#include "chartle/render/chart.h"

// Bar charts: the series of a row side by side, centred on the row's category.
void DrawBars(Chart& chart);

// Stacked charts: the series of a row on top of each other.
void DrawStacks(Chart& chart);
