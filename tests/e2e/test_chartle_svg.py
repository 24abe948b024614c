"""Charts written as SVG: well-formed documents of the size asked, one shape per bar, wedge or
point, every label as text in the input's own letters, and, rendered by rsvg-convert, bars and
axes where the PNG of the same chart has them."""
import base64
import io
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree

import pytest
from PIL import Image

NS = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}"
SALES = ("Month,North,South,West\nJan,12,8,5\nFeb,15,9,7\nMar,18,11,6\nApr,14,13,9\n"
         "May,21,12,11\nJun,25,15,10\n")
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun"]
SERIES = ["North", "South", "West"]
# The first three colours of the default list.
COLOURS = ["#0000ff", "#ff0066", "#ffcc00"]


def draw(run, tmp_path, table, *options, name="chart.svg"):
    source = tmp_path / "table.csv"
    source.write_bytes(table.encode() if isinstance(table, str) else table)
    out = tmp_path / name
    result = run("chartle", *options, f"/input={source}", f"/output={out}")
    assert result.returncode == 0, result.stderr
    return out


def svg(run, tmp_path, table, *options, name="chart.svg"):
    return ElementTree.parse(draw(run, tmp_path, table, *options, name=name)).getroot()


def texts(root):
    return [t.text for t in root.iter(NS + "text")]


def shapes(root, tag, colour):
    return [e for e in root.iter(NS + tag) if colour in (e.get("fill"), e.get("stroke"))]


@pytest.mark.parametrize("options, size", [
    (("/bar", "/size=480,320", "/caption=Sales"), (480, 320)),
    (("/stack", "/size=400,300", "/caption=Sales"), (400, 300)),
    (("/line", "/size=300,200", "/caption=Sales", "/joints=2"), (300, 200)),
    (("/scatter", "/size=300,200", "/caption=Sales", "/joints=3"), (300, 200)),
    (("/pie", "/size=400,300", "/caption=Sales"), (400, 300)),
    (("/pie=columns", "/size=400,300", "/caption=Sales"), (400, 300)),
    (("/legend", "/size=120,60"), (120, 60)),
])
def test_every_chart_type_is_an_svg_of_its_shapes_and_texts(run, tmp_path, options, size):
    root = svg(run, tmp_path, SALES, *options)
    assert root.tag == NS + "svg" and root.get("version") == "1.1"
    width, height = size
    assert (root.get("width"), root.get("height")) == (str(width), str(height))
    assert root.get("viewBox") == f"0 0 {width} {height}"
    words = texts(root)
    kind = options[0]
    if kind == "/legend":
        assert words == SERIES
        for colour in COLOURS:  # the swatches
            assert len(shapes(root, "rect", colour)) == 1
        return
    assert "Sales" in words
    if kind == "/pie":
        assert [w.split()[0] for w in words if "%" in w] == MONTHS
        assert len(root.findall(f"{NS}path")) == 6  # one wedge a row
        return
    if kind == "/pie=columns":
        assert [w.split()[0] for w in words if "%" in w] == SERIES
        assert len(root.findall(f"{NS}path")) == 3  # one wedge a column
        return
    assert [w for w in words if w in SERIES] == SERIES
    assert [w for w in words if w in MONTHS] == MONTHS
    # Category labels run upwards, as in the raster chart; value labels stay level.
    turned = {t.text for t in root.iter(NS + "text") if "rotate(-90)" in t.get("transform", "")}
    assert turned == set(MONTHS)
    assert {"0", "5", "10", "15", "20", "25"} <= set(words)
    for colour in COLOURS:
        if kind in ("/bar", "/stack"):
            assert len(shapes(root, "rect", colour)) == 6 + 1  # the bars and the swatch
        elif kind == "/line":
            lines = shapes(root, "polyline", colour)
            assert len(lines) == 1 and len(lines[0].get("points").split()) == 6
            assert len(shapes(root, "circle", colour)) == 6  # the joints' outlines
            assert all(c.get("fill") == "none" for c in shapes(root, "circle", colour))
        else:
            assert shapes(root, "polyline", colour) == []
            assert len([c for c in shapes(root, "circle", colour) if c.get("fill") == colour]) == 6


def test_labels_come_out_as_written(run, tmp_path):
    table = "Stadt,Einwohner\nZürich,421\nSão Paulo,1232\nNew York–Newark,1988\nR&D <1>,5\n"
    names = ["Zürich", "São Paulo", "New York–Newark", "R&D <1>"]
    bars = texts(svg(run, tmp_path, table, "/bar", "/size=400,300", "/caption=Städte"))
    assert [w for w in bars if w in names] == names
    assert "Städte" in bars and "Einwohner" in bars
    pie = texts(svg(run, tmp_path, table, "/pie", "/size=400,300"))
    assert [w.rsplit("(", 1)[0].rstrip() for w in pie] == names
    # 8-bit text that is no UTF-8 shows the letters the raster fonts draw for its bytes.
    latin = texts(svg(run, tmp_path, b"Stadt,v\nM\xfcnchen,3\n", "/bar", "/size=300,200"))
    assert "München" in latin


def test_names_background_and_overlay(run, tmp_path):
    upper = draw(run, tmp_path, SALES, "/bar", "/size=200,100", name="CHART.SVG")
    assert upper.read_bytes().startswith(b"<?xml")
    result = run("chartle", "/bar", "/size=200,100", input=SALES.encode())
    assert result.returncode == 0 and result.stdout.startswith(b"GIF87a")

    first = svg(run, tmp_path, SALES, "/bar", "/size=200,100", "/background=red")[0]
    assert (first.tag, first.get("width"), first.get("fill")) == (NS + "rect", "200", "#ff0000")
    clear = svg(run, tmp_path, SALES, "/bar", "/size=200,100", "/background=transparent")
    assert not [r for r in clear.iter(NS + "rect") if r.get("width") == "200"]
    # A legend without a box of its own has its texts haloed in the background colour.
    halo = svg(run, tmp_path, SALES, "/legend", "/size=200,100", "/background=yellow,transparent")
    outlined = [t.text for t in halo.iter(NS + "text") if t.get("stroke") == "#ffff00"]
    assert outlined == SERIES

    draw(run, tmp_path, "a\n", "/legend", "/size=300,200", "/background=yellow",
         name="overlay.gif")
    root = svg(run, tmp_path, SALES, "/bar", "/size=150,100", f"/overlay={tmp_path}/overlay.gif")
    assert (root.get("width"), root.get("height")) == ("300", "200")
    image = root.find(NS + "image")
    prefix = "data:image/png;base64,"
    assert image.get(XLINK + "href").startswith(prefix)
    picture = Image.open(io.BytesIO(base64.b64decode(image.get(XLINK + "href")[len(prefix):])))
    assert picture.size == (300, 200)
    assert picture.convert("RGB").getpixel((299, 199)) == (255, 255, 0)
    assert list(root).index(image) < list(root).index(root.find(NS + "text"))  # beneath


def boxes(image, colour):
    """Bounding boxes (left, top, right, bottom) of the patches of colour, left to right."""
    pixels = image.load()
    width, height = image.size
    seen = set()
    found = []
    for y in range(height):
        for x in range(width):
            if (x, y) in seen or pixels[x, y] != colour:
                continue
            box = [x, y, x, y]
            todo = [(x, y)]
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                box = [min(box[0], px), min(box[1], py), max(box[2], px), max(box[3], py)]
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= nx < width and 0 <= ny < height and (nx, ny) not in seen \
                            and pixels[nx, ny] == colour:
                        seen.add((nx, ny))
                        todo.append((nx, ny))
            found.append(tuple(box))
    return sorted(found)


def grid_rows(image, colour):
    return [y for y in range(image.height)
            if sum(image.getpixel((x, y)) == colour for x in range(image.width)) >= 20]


@pytest.mark.skipif(shutil.which("rsvg-convert") is None, reason="rsvg-convert is not installed")
@pytest.mark.parametrize("kind", ["/bar", "/stack"])
def test_svg_puts_bars_and_axes_where_the_png_has_them(run, tmp_path, kind):
    options = (kind, "/size=480,320", "/caption=Sales", "/ygrid=gray", "/ymark", "/xmark")
    png = Image.open(draw(run, tmp_path, SALES, *options, name="chart.png")).convert("RGB")
    vector = draw(run, tmp_path, SALES, *options, name="chart.svg")
    subprocess.run(["rsvg-convert", str(vector), "-o", str(tmp_path / "rendered.png")],
                   check=True, timeout=60)
    rendered = Image.open(tmp_path / "rendered.png").convert("RGB")
    assert rendered.size == png.size

    gray = (128, 128, 128)
    rows = grid_rows(png, gray)
    assert len(rows) >= 5
    assert all(abs(a - b) <= 2 for a, b in zip(rows, grid_rows(rendered, gray)))
    assert len(grid_rows(rendered, gray)) == len(rows)
    for colour in [(0, 0, 255), (255, 0, 102), (255, 204, 0)]:
        expected = boxes(png, colour)
        got = boxes(rendered, colour)
        assert len(expected) == 6 + 1  # the bars and the legend swatch
        assert len(got) == len(expected), (colour, expected, got)
        for a, b in zip(expected, got):
            assert all(abs(p - q) <= 2 for p, q in zip(a, b)), (colour, a, b)


@pytest.mark.parametrize("options", [
    ("/pie", "/size=10,10"), ("/pie", "/size=200,20", "/pad=9"), ("/bar", "/size=5,5"),
    ("/scatter", "/size=20,20", "/joints=9", "/border=red:8"),
])
def test_squeezed_charts_stay_valid_svg(run, tmp_path, options):
    root = svg(run, tmp_path, "k,v\na,1\nb,2\nc,3\n", *options)
    for element in root.iter():
        for name in ("r", "rx", "ry", "width", "height"):
            assert not element.get(name, "0").startswith("-"), (element.tag, element.attrib)
