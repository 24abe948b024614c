/*
 * Maps colours to palette indexes, reusing entries so that repeated requests do not fill the
 * palette.
 */
#include "chartle/canvas/resolve_colour.h"

int ResolveColour(gdImagePtr image, int red, int green, int blue) {
    int index = gdImageColorExact(image, red, green, blue);
    if (index >= 0) return index;
    if (gdImageColorsTotal(image) < gdMaxColors) {
        index = gdImageColorAllocate(image, red, green, blue);
        if (index >= 0) return index;
    }
    return gdImageColorClosest(image, red, green, blue);
}

int ResolveColourValue(gdImagePtr image, uint32_t colour) {
    // For example, 0x336699 gives red 0x99, green 0x66 and blue 0x33.
    return ResolveColour(image, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
