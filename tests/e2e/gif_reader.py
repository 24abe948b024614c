"""Reads a GIF or a palette PNG back with libgd itself (through ctypes), so tests see what a
viewer sees."""
import ctypes
import ctypes.util

_GD_MAX_COLORS = 256


class _GdImage(ctypes.Structure):
    # The leading, stable part of libgd's gdImageStruct.
    _fields_ = [
        ("pixels", ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))),
        ("sx", ctypes.c_int),
        ("sy", ctypes.c_int),
        ("colorsTotal", ctypes.c_int),
        ("red", ctypes.c_int * _GD_MAX_COLORS),
        ("green", ctypes.c_int * _GD_MAX_COLORS),
        ("blue", ctypes.c_int * _GD_MAX_COLORS),
        ("open", ctypes.c_int * _GD_MAX_COLORS),
        ("transparent", ctypes.c_int),
    ]


_gd = ctypes.CDLL(ctypes.util.find_library("gd") or "libgd.so.3")
for _reader in (_gd.gdImageCreateFromGifPtr, _gd.gdImageCreateFromPngPtr):
    _reader.restype = ctypes.POINTER(_GdImage)
    _reader.argtypes = [ctypes.c_int, ctypes.c_char_p]
_gd.gdImageDestroy.argtypes = [ctypes.POINTER(_GdImage)]


class Gif:
    """A decoded palette image: size, version (the signature), palette, transparent index and
    pixel indexes."""

    def __init__(self, data: bytes):
        self.version = data[:6]
        png = data.startswith(b"\x89PNG")
        reader = _gd.gdImageCreateFromPngPtr if png else _gd.gdImageCreateFromGifPtr
        image = reader(len(data), data)
        if not image:
            raise ValueError("libgd cannot read this image")
        try:
            im = image.contents
            self.width, self.height = im.sx, im.sy
            self.transparent = im.transparent
            self.palette = [(im.red[i], im.green[i], im.blue[i]) for i in range(im.colorsTotal)]
            self._rows = [bytes(im.pixels[y][: im.sx]) for y in range(im.sy)]
        finally:
            _gd.gdImageDestroy(image)

    def index(self, x, y):
        return self._rows[y][x]

    def rgb(self, x, y):
        return self.palette[self.index(x, y)]

    def count(self, rgb, box=None):
        """How many pixels have this colour, within (x0, y0, x1, y1) inclusive if given."""
        x0, y0, x1, y1 = box or (0, 0, self.width - 1, self.height - 1)
        return sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                   if self.rgb(x, y) == rgb)

    def colours(self):
        """The set of colours that appear in the image."""
        used = set()
        for row in self._rows:
            used.update(row)
        return {self.palette[i] for i in used}

    def bounds(self, rgb):
        """(x0, y0, x1, y1) of all pixels with this colour, or None."""
        xs, ys = [], []
        for y, row in enumerate(self._rows):
            for x, value in enumerate(row):
                if self.palette[value] == rgb:
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def components(gif, rgb):
    """Bounding boxes (x0, y0, x1, y1) of the 8-connected patches of one colour, left to right."""
    seen = set()
    boxes = []
    for y in range(gif.height):
        for x in range(gif.width):
            if (x, y) in seen or gif.rgb(x, y) != rgb:
                continue
            stack = [(x, y)]
            seen.add((x, y))
            x0, y0, x1, y1 = x, y, x, y
            while stack:
                px, py = stack.pop()
                x0, y0, x1, y1 = min(x0, px), min(y0, py), max(x1, px), max(y1, py)
                for nx in (px - 1, px, px + 1):
                    for ny in (py - 1, py, py + 1):
                        if (0 <= nx < gif.width and 0 <= ny < gif.height
                                and (nx, ny) not in seen and gif.rgb(nx, ny) == rgb):
                            seen.add((nx, ny))
                            stack.append((nx, ny))
            boxes.append((x0, y0, x1, y1))
    return sorted(boxes)
