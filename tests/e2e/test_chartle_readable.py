"""Whole charts as a reader sees them: nothing of the plot covers a label, the title or the
legend, nothing is cut by the image edge, categories are labelled once each, bars grow from the
zero line, date axes are marked on calendar days, UTF-8 text is drawn, PNG is written."""
import datetime
import os

import pytest

from gif_reader import Gif, components

SERIES = [(0, 0, 255), (255, 0, 102), (255, 204, 0)]
X_LABELS = (255, 0, 0)       # /xlabel=0x0000FF
Y_LABELS = (0, 255, 0)       # /ylabel=0x00FF00
MARKS = (128, 128, 128)      # /xmark=0x808080 /ymark=0x808080
LEGEND = (0, 128, 0)         # /legend=small,0x008000
TITLE = (255, 0, 255)        # /caption=0xFF00FF,Sales
BLACK = (0, 0, 0)
COLOURED = ["/xlabel=0x0000FF", "/ylabel=0x00FF00", "/xmark=0x808080", "/ymark=0x808080",
            "/legend=small,0x008000", "/caption=0xFF00FF,Sales"]

SALES = ("Month,North,South,West\nJan,12,8,5\nFeb,15,9,7\nMar,18,11,6\nApr,14,13,9\n"
         "May,21,12,11\nJun,25,15,10\n")
MIXED = "Month,North,South,West\nJan,12,-8,5\nFeb,-5,9,-7\nMar,7,-3,6\n"


def draw(run, tmp_path, table, *options, name="chart.gif", env=None):
    source = tmp_path / "table.csv"
    source.write_bytes(table.encode() if isinstance(table, str) else table)
    out = tmp_path / name
    result = run("chartle", *options, f"/input={source}", f"/output={out}",
                 env={"TZ": "UTC", **(env or {})})
    assert result.returncode == 0, result.stdout
    return Gif(out.read_bytes())


def inside(box, x, y):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def pixels(gif, colours):
    return [(x, y) for y in range(gif.height) for x in range(gif.width)
            if gif.rgb(x, y) in colours]


def overlaps(a, b):
    return a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]


@pytest.mark.parametrize("kind", [("/bar",), ("/stack",), ("/line", "/joints=4"),
                                  ("/scatter", "/joints=3"), ("/bar", "/thick=1")])
@pytest.mark.parametrize("table", [SALES, MIXED], ids=["sales", "mixed signs"])
def test_plot_keeps_clear_of_labels_title_and_legend(run, tmp_path, kind, table):
    gif = draw(run, tmp_path, table, *kind, "/size=360,240", *COLOURED)
    data = pixels(gif, SERIES)
    # The value axis is where the y marks end on the right.
    axis = max(x for x, y in pixels(gif, [MARKS]) if gif.rgb(x + 1, y) != MARKS
               and gif.rgb(x - 1, y) == MARKS)
    legend = gif.bounds(LEGEND)
    swatches = [box for c in SERIES for box in components(gif, c)
                if legend[1] - 4 <= box[1] and box[3] <= legend[3] + 4 and box[0] > legend[0] - 12]
    plot = [(x, y) for x, y in data if not any(inside(s, x, y) for s in swatches)]
    assert plot and min(x for x, y in plot) > axis
    boxes = {colour: components(gif, colour) for colour in (X_LABELS, Y_LABELS, LEGEND, TITLE)}
    for colour, glyphs in boxes.items():
        for box in glyphs:
            # No glyph is cut by the image edge ...
            assert box[0] > 0 and box[1] > 0, (colour, box)
            assert box[2] < gif.width - 1 and box[3] < gif.height - 1, (colour, box)
            # ... nor covered by the plot or a mark.
            assert not any(inside(box, x, y) for x, y in plot), (colour, box)
            assert gif.count(MARKS, box) == 0, (colour, box)
    title, legend_box = gif.bounds(TITLE), gif.bounds(LEGEND)
    assert not overlaps(title, legend_box)
    assert not any(inside(legend_box, x, y) for x, y in plot)
    # Category labels: one per month, at their own places.
    columns = sorted({x for x, y in pixels(gif, [X_LABELS])})
    runs = 1 + sum(1 for a, b in zip(columns, columns[1:]) if b - a > 2)
    assert runs == table.count("\n") - 1


def test_many_categories_stay_apart(run, tmp_path):
    table = "m,a,b\n" + "".join(f"r{i},{i % 7 + 3},{i % 5 + 2}\n" for i in range(20))
    for kind in ("/bar", "/stack"):
        gif = draw(run, tmp_path, table, kind, "/nolegend", "/size=360,240")
        firsts, seconds = components(gif, SERIES[0]), components(gif, SERIES[1])
        assert len(firsts) == len(seconds) == 20, kind
        for second, following in zip(seconds, firsts[1:]):
            assert following[0] - second[2] >= 3, kind


def test_negative_bar_runs_down_from_the_zero_line(run, tmp_path):
    gif = draw(run, tmp_path, "m,v\na,10\nb,-5\nc,-10\n", "/bar", "/cycle", "/nolegend",
               "/size=300,240")
    zero = [y for y in range(gif.height) if gif.count(BLACK, (0, y, gif.width - 1, y)) > 150]
    assert len(zero) == 1
    zero = zero[0]
    up, down, deepest = (gif.bounds(c) for c in SERIES)
    assert abs(up[3] - zero) <= 1 and abs(down[1] - zero) <= 1
    # -5 reaches half as far below the line as -10, and 10 as far above it.
    assert abs((down[3] - zero) * 2 - (deepest[3] - zero)) <= 2
    assert abs((zero - up[1]) - (deepest[3] - zero)) <= 2


def test_stacks_pile_positive_values_up_and_negative_ones_down(run, tmp_path):
    gif = draw(run, tmp_path, "m,a,b,c\nx,4,-3,2\ny,1,1,1\n", "/stack", "/nolegend",
               "/size=300,240")
    zero = [y for y in range(gif.height) if gif.count(BLACK, (0, y, gif.width - 1, y)) > 150][0]
    a, b, c = (components(gif, colour)[0] for colour in SERIES)
    assert abs(a[3] - zero) <= 1 and b[1] >= zero - 1 and b[3] > zero + 10
    assert abs(c[3] - a[1]) <= 1  # c piles on a, not on b's negative end


def test_range_without_zero_keeps_bars_on_the_axis_bottom(run, tmp_path):
    gif = draw(run, tmp_path, "m,v\na,95\nb,100\nc,105\n", "/bar", "/cycle", "/nolegend",
               "/size=300,240")
    bottoms = {gif.bounds(c)[3] for c in SERIES}
    assert len(bottoms) == 1


def test_pie_title_and_disc_do_not_meet(run, tmp_path):
    gif = draw(run, tmp_path, SALES, "/pie", "/size=400,300", "/caption=0xFF00FF,North",
               "/legend=small,0x008000")
    title = gif.bounds(TITLE)
    disc = components(gif, BLACK)[-1]
    assert title[3] < disc[1]
    assert not overlaps(gif.bounds(LEGEND), disc)
    assert disc[0] > 0 and disc[2] < gif.width - 1 and disc[3] < gif.height - 1


def hourly_table():
    start = datetime.datetime(2024, 3, 1)
    rows = [f"{(start + datetime.timedelta(hours=i)).isoformat(sep=' ')},{i % 7}"
            for i in range(48)]
    return "time,load\n" + "\n".join(rows) + "\n"


def daily_table():
    start = datetime.date(2024, 1, 1)
    rows = [f"{(start + datetime.timedelta(days=i)).strftime('%d %b %Y')},{i % 30}"
            for i in range(365)]
    return "day,value\n" + "\n".join(rows) + "\n"


def mark_columns(gif):
    """The x of every x mark, left to right."""
    axis_row = max(y for x, y in pixels(gif, [MARKS]))
    return sorted({x for x, y in pixels(gif, [MARKS]) if y == axis_row})


def test_hourly_iso_times_draw_distinct_points(run, tmp_path):
    gif = draw(run, tmp_path, hourly_table(), "/scatter", "/joints=2", "/size=600,240",
               "/nolegend")
    centres = {(box[0] + box[2]) // 2 for box in components(gif, SERIES[0])}
    assert len(centres) == 48


def test_date_axes_are_marked_on_calendar_days(run, tmp_path):
    options = ("/line", "/nolegend", "/size=480,300", "/xmark=0x808080", "/xlabel=0x0000FF")
    daily = draw(run, tmp_path, daily_table(), *options)
    marks = mark_columns(daily)
    # The first of every month: the gaps follow the months' lengths (31, 29, 31, ... days).
    assert len(marks) == 12
    days = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30]
    per_day = (marks[-1] - marks[0]) / sum(days)
    for gap, length in zip([b - a for a, b in zip(marks, marks[1:])], days):
        assert abs(gap - length * per_day) <= 1.5
    # Dates alone read 8 characters ("01/01/24"), upwards; date and time 14 ("03/01/24 06:00").
    x0, y0, x1, y1 = daily.bounds(X_LABELS)
    assert 8 * 6 - 6 <= y1 - y0 < 8 * 6
    hourly = draw(run, tmp_path, hourly_table(), *options)
    x0, y0, x1, y1 = hourly.bounds(X_LABELS)
    assert 14 * 6 - 6 <= y1 - y0 < 14 * 6
    assert len(mark_columns(hourly)) >= 4


def test_utf8_text_draws_the_fonts_letters(run, tmp_path):
    def title(text):
        return draw(run, tmp_path, "m,v\na,1\n", "/legend", "/size=160,60", f"/caption={text}")
    utf8 = title("Zürich")
    latin1 = title(os.fsdecode(b"Z\xfcrich"))  # the byte of u-umlaut in the fonts
    plain = title("Zurich")
    assert utf8._rows == latin1._rows
    assert utf8._rows != plain._rows
    # A text that is no UTF-8 stays as it is; a letter the fonts lack becomes its base letter.
    assert title(os.fsdecode(b"Z\xc3rich"))._rows != utf8._rows
    assert title("Tromsø")._rows == title("Tromso")._rows


def test_png_output_holds_the_same_picture(run, tmp_path):
    gif = draw(run, tmp_path, SALES, "/bar", "/size=200,120", name="chart.gif")
    png = draw(run, tmp_path, SALES, "/bar", "/size=200,120", name="chart.PNG")
    assert gif.version == b"GIF87a" and png.version == b"\x89PNG\r\n"
    assert [[gif.rgb(x, y) for x in range(200)] for y in range(120)] == \
        [[png.rgb(x, y) for x in range(200)] for y in range(120)]
    PIL = pytest.importorskip("PIL.Image")
    with PIL.open(tmp_path / "chart.PNG") as image:
        assert image.format == "PNG" and image.size == (200, 120)
        assert image.convert("RGB").getpixel((0, 0)) == (255, 255, 255)


@pytest.mark.parametrize("caption, same_as", [
    ('"Visitors per day, 2024",0xFF00FF', '"Visitors per day. 2024",0xFF00FF'),
    ("0xFF00FF,Visitors per day\\, 2024", "0xFF00FF,Visitors per day. 2024"),
])
def test_a_caption_may_hold_a_comma(run, tmp_path, caption, same_as):
    def title(text):
        gif = draw(run, tmp_path, "m,v\na,1\n", "/legend", "/size=300,60", f"/caption={text}")
        return gif.bounds(TITLE)
    box = title(caption)
    assert box == title(same_as)
    assert box[2] - box[0] > 20 * 7  # the whole text, in the medium font's 7-pixel cells
