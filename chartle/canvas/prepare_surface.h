#pragma once

#include <cstdio>
#include <memory>

#include "chartle/canvas/output_format.h"
#include "chartle/canvas/surface.h"
#include "chartle/options/chart_options.h"

// The surface the chart is drawn on, in `format`: its size (or the overlay's, with the overlay
// beneath the drawing), the background and transparency, and the border. Moves the chart area
// in `options` inside the border. Raises error 8 without a size and error 7 for an overlay
// that is no GIF.
std::unique_ptr<Surface> PrepareSurface(ChartOptions& options, FILE* overlay, ImageFormat format);
