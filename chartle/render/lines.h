#pragma once

#include "chartle/render/chart.h"

// Line and scatter charts: axes, one polyline per series, joints, and the legend's place.
void DrawLines(Chart& chart);
