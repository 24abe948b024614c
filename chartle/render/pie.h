#pragma once

#include "chartle/render/chart.h"

// Pie charts: one wedge per row (row mode) or per series (column mode), from 12 o'clock,
// clockwise, with the legend beside the pie and each entry's share appended.
void DrawPie(Chart& chart);
