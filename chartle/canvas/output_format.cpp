#include "chartle/canvas/output_format.h"

#include <strings.h>

#include <cstring>

ImageFormat FormatForOutput(const char* path) {
    size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length < 4) return ImageFormat::kGif;
    const char* extension = path + length - 4;
    if (strcasecmp(extension, ".png") == 0) return ImageFormat::kPng;
    if (strcasecmp(extension, ".svg") == 0) return ImageFormat::kSvg;
    return ImageFormat::kGif;
}
