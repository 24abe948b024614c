"""Forty option sets that together reach every drawing call of chartle: each chart type, pens
(patterns, brushes, cycling), joints, marks, grids, borders, captions in every placement, label
fonts and directions, a font file, legends with boxes and halos, overlays, transparency, dates,
negative values and empty tables. raster_digests.txt keeps the SHA-256 of each as GIF and PNG,
so a change to the drawing code that moves a pixel shows.

    python3 tests/e2e/chart_cases.py record    redraws them with the release build and rewrites
                                               raster_digests.txt (only after a change that is
                                               meant to alter the pictures, and after looking at
                                               them)
"""
import hashlib
import os
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
DIGESTS = HERE / "raster_digests.txt"

SALES = ("Month,North,South,West\nJan,12,8,5\nFeb,15,9,7\nMar,18,11,6\nApr,14,13,9\n"
         "May,21,12,11\nJun,25,15,10\n")
POINTS = "x,a,b\n1,1,4\n3,9,2\n5,4,7\n8,6,1\n9,3,5\n"
SIGNED = "m,a,b\nq1,5,-3\nq2,-2,4\nq3,7,2\nq4,-6,-1\n"
DATES = "day,v\n2026-01-01,4\n2026-01-05,7\n2026-01-09,3\n2026-01-20,9\n"
SINGLE = "m,v\na,3\nb,4\nc,5\nd,6\ne,2\nf,8\n"
# Forty series: the colour list runs out twice, so dotted and dashed pens follow the solid ones.
WIDE = ("k," + ",".join(f"s{i}" for i in range(40)) + "\n"
        + "".join(f"r{r}," + ",".join(str((i * 7 + r * 3) % 11 + 1) for i in range(40)) + "\n"
                  for r in range(3)))
UTF8 = "Stadt,Einwohner\nZürich,421\nSão Paulo,1232\nNew York–Newark,1988\n"
FONT = ("ZKFONT 1.0\nOffset: 32\nCount: 96\nWidth: 5\nHeight: 7\n\n"
        + "#3\nXXX\nX X\nXXX\n" * 96)

# name, table, options; {dir} is the folder the case is drawn in.
CASES = [
    ("line-demo", SALES, "/line /size=480,320 /caption=Sales /ygrid /xmark /ymark /joints=2"),
    ("scatter-demo", SALES, "/scatter /size=480,320 /joints=3 /ymark"),
    ("bar-demo", SALES, "/bar /size=480,320 /caption=Sales /ygrid /ymark"),
    ("stack-demo", SALES, "/stack /size=480,320 /caption=Sales /ymark"),
    ("pie-demo", SALES, "/pie /size=400,300 /caption=North"),
    ("pie-columns", SALES, "/pie=columns /size=400,300 /caption=Totals"),
    ("legend-only", SALES, "/legend /size=120,60"),
    ("line-thick", SALES, "/line /size=400,300 /thick=3 /grid=gray"),
    ("line-patterns", WIDE, "/line /size=640,480 /nolegend"),
    ("line-patterns-thick", WIDE, "/line /size=640,480 /thick=2 /nolegend"),
    ("bar-patterns", WIDE, "/bar /size=640,300 /nolegend"),
    ("scatter-numeric", POINTS, "/scatter /joints=4 /size=300,200 /xmark /ymark /xgrid=gray"),
    ("line-interpolate", POINTS, "/line /interpolate /joints /size=300,200 /border=red:3"),
    ("line-dates", DATES, "/line /size=400,200 /xmark=red /dateformat=%d.%m."),
    ("line-dates-default", DATES, "/line /size=400,220 /label=tiny,h"),
    ("bar-signed", SIGNED, "/bar /size=300,200 /ygrid=gray /ymark"),
    ("stack-signed", SIGNED, "/stack /size=300,200 /ygrid /cycle"),
    ("bar-cycle", SINGLE, "/bar /cycle /size=300,200 /nolegend"),
    ("stack-cycle", SINGLE, "/stack /cycle /size=300,200"),
    ("bar-normal", SALES, "/bar /normal /size=300,200 /ystep=0.25"),
    ("bar-labels-vertical", SALES, "/bar /size=300,240 /label=red,tiny,v"),
    ("bar-labels-large", SALES, "/bar /size=500,300 /label=large,blue,h /legend=tiny"),
    ("bar-no-labels", SALES, "/bar /size=300,200 /label=- /nolegend"),
    ("bar-captions-left", SALES,
     "/bar /size=400,300 /caption=Title,left /xcaption=Months,red,right /ycaption=Units,blue,bottom"),
    ("bar-captions-right", SALES,
     "/bar /size=400,300 /caption=large,navy,Right,right /ycaption=Up,top /pad=3"),
    ("line-offset", SALES, "/line /size=400,300 /offset=20,10 /border=blue:2 /pad=2"),
    ("pie-rows-legend-left", "k,v\n" + "".join(f"s{i},{i + 1}\n" for i in range(12)),
     "/pie /size=240,300"),
    ("pie-nolegend", "k,v\na,1\nb,1\nc,2\n", "/pie /nolegend /size=200,200"),
    ("pie-tiny-slice", "k,v\nbig,1000\ntiny,1\n", "/pie /size=300,200 /legend=large,red"),
    ("pie-colours", SALES, "/pie /size=300,200 /colors=red;blue;green /background=yellow"),
    ("legend-boxed", SALES, "/legend=medium,navy /size=200,100 /background=white,cyan"),
    ("legend-halo", SALES, "/legend /size=200,100 /background=yellow,transparent"),
    ("bar-transparent", SALES, "/bar /size=300,200 /background=transparent"),
    ("overlay", SALES, "/bar /size=150,100 /overlay={dir}/base.gif"),
    ("overlay-fill", SALES, "/line /overlay={dir}/base.gif /background=transparent"),
    ("header-only", "m,a,b\n", "/bar /size=200,100 /caption=Title /xcaption=Months /ycaption=Sales"),
    ("font-file", SALES, "/bar /size=300,200 /label=@{dir}/label.zfn /caption=@{dir}/label.zfn,Hi"),
    ("utf8-labels", UTF8, "/bar /size=400,240 /caption=Städte /xcaption=Région"),
    ("utf8-pie", UTF8, "/pie /size=400,240"),
    ("line-nox", "a,b\n3,4\n5,2\n1,6\n", "/line /nox /size=300,200 /joints=2 /ygrid"),
]


def prepare(folder, bin_dir):
    """The overlay and the font file some cases use."""
    folder = Path(folder)
    (folder / "label.zfn").write_text(FONT)
    subprocess.run([str(Path(bin_dir) / "chartle"), "/legend", "/size=300,200",
                    "/background=yellow", f"/output={folder}/base.gif"], input=b"a\n", check=True,
                   capture_output=True)


def draw(folder, bin_dir, name, table, options, extension):
    """Draws one case into folder and returns the picture's path."""
    folder = Path(folder)
    source = folder / f"{name}.csv"
    source.write_text(table)
    out = folder / f"{name}.{extension}"
    args = [a.replace("{dir}", str(folder)) for a in options.split()]
    result = subprocess.run([str(Path(bin_dir) / "chartle"), *args, f"/input={source}",
                             f"/output={out}"], capture_output=True, env={**os.environ, "TZ": "UTC"})
    if result.returncode != 0:
        raise RuntimeError(f"{name}: {result.stderr.decode()}")
    return out


def digests(folder, bin_dir):
    """{name.extension: SHA-256} of every case as GIF and as PNG."""
    prepare(folder, bin_dir)
    found = {}
    for name, table, options in CASES:
        for extension in ("gif", "png"):
            path = draw(folder, bin_dir, name, table, options, extension)
            found[path.name] = hashlib.sha256(path.read_bytes()).hexdigest()
    return found


def recorded():
    lines = DIGESTS.read_text().splitlines()
    return dict(line.split()[::-1] for line in lines if line and not line.startswith("#"))


def main():
    if sys.argv[1:] != ["record"]:
        sys.exit(__doc__)
    import tempfile
    bin_dir = os.environ.get("QUARTET_BIN", HERE.parents[1] / "build/release/bin")
    with tempfile.TemporaryDirectory() as folder:
        found = digests(folder, bin_dir)
    with open(DIGESTS, "w") as out:
        out.write("# SHA-256 of the pictures of chart_cases.py (python3 chart_cases.py record)\n")
        for name in sorted(found):
            out.write(f"{found[name]}  {name}\n")


if __name__ == "__main__":
    main()
