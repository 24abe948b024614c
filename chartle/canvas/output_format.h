#pragma once

enum class ImageFormat { kGif, kPng };

// PNG for an output name that ends in ".png" (any case), GIF for every other name and for
// standard output.
ImageFormat FormatForOutput(const char* path);
