"""Every chart type, with and without an overlay, on awkward tables: each run ends with a GIF of
the expected size, never with a crash, a hang or a message."""
import pytest

from gif_reader import Gif

TYPES = [("/line",), ("/scatter", "/joints=3"), ("/line", "/nox", "/thick=3", "/joints=2"),
         ("/bar", "/cycle"), ("/stack",), ("/pie",), ("/pie=columns",), ("/legend",)]


def table(rows, series, value):
    head = "x," + ",".join(f"s{j}" for j in range(series))
    lines = [f"r{i}," + ",".join(value(i, j) for j in range(series)) for i in range(rows)]
    return "\n".join([head, *lines]) + "\n"


TABLES = {
    "header only": table(0, 2, None),
    "one row": table(1, 3, lambda i, j: str(j + 1)),
    "two rows": table(2, 1, lambda i, j: str(i + 5)),
    "10000 rows": table(10000, 3, lambda i, j: str((i * 37 + j * 11) % 101)),
    "60 series": table(20, 60, lambda i, j: str(i * j % 17)),
    "negative": table(6, 3, lambda i, j: str(-(i + 1) * (j + 2))),
    "mixed signs": table(6, 3, lambda i, j: str((i - 3) * (j + 1))),
    "all equal": table(5, 2, lambda i, j: "7"),
    "all zero": table(5, 2, lambda i, j: "0"),
    "huge": table(4, 2, lambda i, j: f"{(i + 1) * 1e300:g}"),
    "tiny": table(4, 2, lambda i, j: f"{(i + j + 1) * 1e-300:g}"),
    "numeric x": "x,y\n1e-9,3\n2e-9,4\n3e-9,1\n",
    "dates": "d,v\n01/01/2026,1\n01/01/2026 00:00:05,2\n",
}



@pytest.mark.parametrize("name", TABLES)
def test_every_type_draws_every_table(run, tmp_path, name):
    source = tmp_path / "t.csv"
    source.write_text(TABLES[name])
    picture = tmp_path / "overlay.gif"
    made = run("chartle", "/bar", "/size=150,100", "/background=yellow", f"/input={source}",
               f"/output={picture}")
    assert made.returncode == 0, made.stdout
    layouts = [(("/size=300,200",), (300, 200)),
               ((f"/overlay={picture}", "/size=100,60"), (150, 100)),
               ((f"/overlay={picture}",), (150, 100))]
    if name == "10000 rows":
        layouts = layouts[1:2]  # the big table once per type keeps the test fast
    for options in TYPES:
        for extra, size in layouts:
            out = tmp_path / "chart.gif"
            result = run("chartle", *options, *extra, f"/input={source}", f"/output={out}",
                         "/xmark", "/ymark", "/grid", "/caption=Title", "/xcaption=X",
                         "/ycaption=Y", timeout=30)
            assert result.returncode == 0, (name, options, extra, result.stdout)
            assert result.stdout == b""
            gif = Gif(out.read_bytes())
            assert (gif.width, gif.height) == size, (name, options, extra)
