#pragma once

#include <gd.h>

// Fills the part of the ellipse (width × height around cx, cy) from `start` to `end` degrees,
// clockwise from 3 o'clock, with `pen` (a palette index or a libgd special pen). Equal ends
// after reduction into 0..359 give the whole disc.
void FillWedge(gdImagePtr image, int cx, int cy, int width, int height, int start, int end,
               int pen);
