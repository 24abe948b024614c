#pragma once

#include <gd.h>

#include <cstdint>

// The palette index for red, green, blue (0..255): an exact entry, else a new one, else (with
// a full palette) the nearest by squared distance, the first on ties.
int ResolveColour(gdImagePtr image, int red, int green, int blue);

// The same for a colour value (red in the low byte); transparent counts as black.
int ResolveColourValue(gdImagePtr image, uint32_t colour);
