#pragma once

#include "chartle/render/chart.h"

// Lays out the plot rectangle around the renderer's margin (stored in scale.plotWidth: the
// room the plot's marks need beyond its edges), the value labels, the x labels and the legend
// strip, fixes both axes' ranges and steps, and draws their labels, marks and grid lines.
// Line, bar and stacked charts call it.
void ComputeAxes(Chart& chart);

// Bars and stacks stand in slots, one per category, half a slot inside the axis at each end.
double SlotWidth(const Scale& scale);
double SlotCentre(const Scale& scale, int row);
