#include "chartle/canvas/write_gif.h"

bool WriteGif(gdImagePtr image, FILE* out) {
    gdImageInterlace(image, 0);
    // libgd reads pixels through the clip rectangle: the whole image must be inside it.
    gdImageSetClip(image, 0, 0, gdImageSX(image) - 1, gdImageSY(image) - 1);
    int size = 0;
    void* bytes = gdImageGifPtr(image, &size);
    if (!bytes) return false;
    bool written = std::fwrite(bytes, 1, size, out) == static_cast<size_t>(size);
    gdFree(bytes);
    return written && std::fflush(out) == 0;
}
