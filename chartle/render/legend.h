#pragma once

#include "chartle/render/chart.h"

// The legend box at the legend's position: a swatch and a text per entry.
void DrawLegend(Chart& chart);
