#pragma once

#include <gd.h>

#include <memory>

struct GdImageDeleter {
    void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};

// A libgd image that frees itself.
using GdImage = std::unique_ptr<gdImage, GdImageDeleter>;
