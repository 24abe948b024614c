#pragma once

#include <cstdio>

struct ChartOptions;

// Reads the table from `input`, draws the chart the options describe (on top of the GIF in
// `overlay` when it is not null) and writes it to `output`: a PNG when the output name ends in
// ".png", else a GIF. Returns the exit code.
// The caller owns and closes all three streams.
int BuildChart(ChartOptions options, FILE* input, FILE* output, FILE* overlay);
