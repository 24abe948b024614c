#pragma once

#include "chartle/options/chart_options.h"

// The whole program: reads the options, opens the files and draws the chart. Returns the exit
// code: 0, 1300 + the number of a numbered error, or 1399 for any other failure.
int RunChartle(int argc, char** argv);

// Opens the output, input and overlay files in that order and draws the chart into them. A
// named output file appears only when the chart is complete.
int RunChart(ChartOptions options);
