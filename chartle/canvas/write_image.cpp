/*
 * Picks PNG or GIF from the output name and encodes the image in memory before writing it to the
 * stream in one call.
 */
#include "chartle/canvas/write_image.h"

#include <strings.h>

#include <cstring>

ImageFormat FormatForOutput(const char* path) {
    // Null counts as length 0 and so yields GIF.
    size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length >= 4 && strcasecmp(path + length - 4, ".png") == 0) return ImageFormat::kPng;
    return ImageFormat::kGif;
}

bool WriteImage(gdImagePtr image, FILE* out, ImageFormat format) {
    gdImageInterlace(image, 0);
    // libgd reads pixels through the clip rectangle: the whole image must be inside it.
    gdImageSetClip(image, 0, 0, gdImageSX(image) - 1, gdImageSY(image) - 1);
    int size = 0;
    void* bytes =
        format == ImageFormat::kPng ? gdImagePngPtr(image, &size) : gdImageGifPtr(image, &size);
    if (!bytes) return false;
    bool written = std::fwrite(bytes, 1, size, out) == static_cast<size_t>(size);
    gdFree(bytes);
    // Flushing brings out write errors that stdio's buffer would still hide.
    return written && std::fflush(out) == 0;
}
