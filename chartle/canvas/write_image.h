#pragma once

#include <gd.h>

#include <cstdio>

enum class ImageFormat { kGif, kPng };

// PNG for an output name that ends in ".png" (any case), GIF for every other name and for
// standard output.
ImageFormat FormatForOutput(const char* path);

// Writes the image, not interlaced: a GIF is GIF89a with its transparent colour when it has one,
// GIF87a otherwise; a PNG comes from libgd's own writer. Returns false when the stream refuses
// the bytes.
bool WriteImage(gdImagePtr image, FILE* out, ImageFormat format);
