#include "chartle/canvas/write_gif.h"

bool WriteGif(gdImagePtr image, FILE* out) {
    gdImageInterlace(image, 0);
    int size = 0;
    void* bytes = gdImageGifPtr(image, &size);
    if (!bytes) return false;
    bool written = std::fwrite(bytes, 1, size, out) == static_cast<size_t>(size);
    gdFree(bytes);
    return written && std::fflush(out) == 0;
}
