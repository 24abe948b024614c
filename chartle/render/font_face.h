#pragma once

#include <gd.h>

#include <string_view>

#include "chartle/font.h"

// A libgd view of a fixed-cell font record, for libgd's string drawing. The record must
// outlive the view.
gdFont FaceOf(const Font& font);

// Caption text: fixed-cell fonts as ordinary strings; fonts with a width table glyph by glyph,
// each advancing by its own width.
void DrawCaptionText(gdImagePtr image, const Font& font, int x, int y, std::string_view text,
                     int pen, bool upward);
