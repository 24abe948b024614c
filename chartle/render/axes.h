#pragma once

#include "chartle/render/chart.h"

// Lays out the plot rectangle around the renderer's margins (stored in scale.plotWidth and
// scale.plotHeight), fixes both axes' ranges and steps, and draws their labels, marks and
// grid lines. Line, bar and stacked charts call it.
void ComputeAxes(Chart& chart);

// The pixels between two rows' bars on a category axis.
double RowSpacing(const Scale& scale, int rows);

// Where row `row` sits along a category axis, from 0 (left end) to 1 (right end).
double CategoryPosition(const Scale& scale, double row);
