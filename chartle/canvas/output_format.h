#pragma once

enum class ImageFormat { kGif, kPng, kSvg };

// PNG or SVG for an output name that ends in ".png" or ".svg" (any case), GIF for every other
// name and for standard output.
ImageFormat FormatForOutput(const char* path);
