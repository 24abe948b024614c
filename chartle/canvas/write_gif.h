#pragma once

#include <gd.h>

#include <cstdio>

// Writes the image as a non-interlaced GIF: GIF89a with its transparent colour when it has one,
// GIF87a otherwise. Returns false when the stream refuses the bytes.
bool WriteGif(gdImagePtr image, FILE* out);
