"""Whole charts drawn by chartle and read back with libgd: sizes, palettes, and the pixels
where the layout puts bars, wedges, lines, marks, borders and legend swatches."""
from gif_reader import Gif, components

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
YELLOW = (255, 255, 0)
GRID = (192, 192, 192)
# The default colour list, as red, green, blue.
FIRST = (0, 0, 255)
SECOND = (255, 0, 102)
THIRD = (255, 204, 0)


def chart(run, tmp_path, table, *options, name="chart.gif"):
    source = tmp_path / "table.csv"
    source.write_text(table)
    out = tmp_path / name
    result = run("chartle", *options, f"/input={source}", f"/output={out}",
                 env={"TZ": "UTC"})
    assert result.returncode == 0, result.stdout
    return Gif(out.read_bytes())


def grid_rows(gif):
    """The y of every row that a horizontal grid line crosses."""
    return [y for y in range(gif.height) if gif.count(GRID, (0, y, gif.width - 1, y)) >= 20]


def test_size_and_transparent_background(run, tmp_path):
    table = "m,v\na,1\nb,2\n"
    plain = chart(run, tmp_path, table, "/bar", "/size=200,100")
    assert (plain.width, plain.height, plain.version, plain.transparent) == (
        200, 100, b"GIF87a", -1)
    assert plain.palette[0] == WHITE
    clear = chart(run, tmp_path, table, "/bar", "/size=200,100", "/background=transparent")
    assert clear.version == b"GIF89a"
    assert clear.transparent == 0
    assert clear.palette[0] == (1, 2, 0)
    assert clear.index(199, 0) == 0


def test_border_frames_the_image(run, tmp_path):
    gif = chart(run, tmp_path, "m,v\na,1\nb,2\n", "/bar", "/size=200,100", "/border=red:3")
    for x, y in [(0, 0), (2, 50), (100, 2), (199, 99), (197, 50), (100, 97), (0, 99)]:
        assert gif.rgb(x, y) == RED, (x, y)
    for x, y in [(3, 3), (196, 96), (3, 96), (196, 3)]:
        assert gif.rgb(x, y) != RED, (x, y)


def test_overlay_keeps_its_size_and_hosts_the_chart(run, tmp_path):
    overlay = chart(run, tmp_path, "a\n", "/legend", "/size=300,200", "/background=yellow",
                    name="overlay.gif")
    assert (overlay.width, overlay.height) == (300, 200)
    table = "m,v\na,1\nb,2\nc,3\n"
    gif = chart(run, tmp_path, table, "/bar", "/size=100,50", f"/overlay={tmp_path}/overlay.gif")
    assert (gif.width, gif.height) == (300, 200)
    x0, y0, x1, y1 = gif.bounds(FIRST)
    assert x1 < 100 and y1 < 50
    assert gif.rgb(299, 199) == YELLOW and gif.rgb(150, 100) == YELLOW
    # Without a size of its own the chart fills the overlay.
    whole = chart(run, tmp_path, table, "/bar", f"/overlay={tmp_path}/overlay.gif")
    assert whole.bounds(FIRST)[2] > 200


def test_pie_rows_start_at_twelve_o_clock(run, tmp_path):
    gif = chart(run, tmp_path, "k,v\na,1\nb,1\nc,2\n", "/pie", "/nolegend", "/size=200,200")
    # The chart area loses 2 pixels a side: a circle of 196 around (102, 100).
    cx, cy = 102, 100
    assert gif.rgb(cx + 40, cy - 40) == FIRST     # 0 to 90 degrees from 12 o'clock
    assert gif.rgb(cx + 40, cy + 40) == SECOND    # 90 to 180
    assert gif.rgb(cx - 40, cy - 40) == THIRD     # 180 to 360
    assert gif.rgb(cx - 40, cy + 40) == THIRD
    assert gif.rgb(cx + 2, cy - 60) == FIRST and gif.rgb(cx - 2, cy - 60) == THIRD
    assert gif.rgb(cx, cy - 98) == BLACK          # the outline
    assert gif.rgb(3, 3) == WHITE


def test_pie_slice_too_small_keeps_its_legend_swatch(run, tmp_path):
    gif = chart(run, tmp_path, "k,v\nbig,1000\ntiny,1\n", "/pie", "/size=300,200")
    # Only the legend shows the tiny slice's colour: one 7 x 7 swatch of the small font.
    assert components(gif, SECOND) == [components(gif, SECOND)[0]]
    x0, y0, x1, y1 = gif.bounds(SECOND)
    assert (x1 - x0, y1 - y0) == (6, 6)
    assert gif.count(SECOND) == 49
    assert gif.count(FIRST) > 10000


def test_pie_columns_sum_each_series(run, tmp_path):
    gif = chart(run, tmp_path, "k,a,b\nx,1,2\ny,2,1\n", "/pie=columns", "/nolegend",
                "/size=200,200")
    # Columns a and b sum to 3 each: from 3 o'clock clockwise, the lower and the upper half.
    assert gif.rgb(102, 140) == FIRST
    assert gif.rgb(102, 60) == SECOND


POINTS = "x,y\n1,1\n5,9\n9,3\n"


def test_scatter_joints_are_filled_dots_without_lines(run, tmp_path):
    dots = chart(run, tmp_path, POINTS, "/scatter", "/joints=3", "/size=300,200")
    patches = components(dots, FIRST)
    assert len(patches) == 3
    for x0, y0, x1, y1 in patches:
        assert (x1 - x0 + 1, y1 - y0 + 1) == (7, 7)
    bare = chart(run, tmp_path, POINTS, "/scatter", "/size=300,200")
    assert bare.count(FIRST) == 0


def test_line_joints_are_circles_on_the_line(run, tmp_path):
    gif = chart(run, tmp_path, POINTS, "/line", "/joints=3", "/size=300,200")
    patches = components(gif, FIRST)
    assert len(patches) == 1  # one polyline through all the circles
    x0, y0, x1, y1 = patches[0]
    assert x1 - x0 > 150


def test_bar_cycle_colours_each_bar(run, tmp_path):
    table = "m,v\na,3\nb,4\nc,5\nd,6\n"
    cycled = chart(run, tmp_path, table, "/bar", "/cycle", "/size=300,200", "/nolegend")
    assert {FIRST, SECOND, THIRD, (0, 204, 0)} <= cycled.colours()
    plain = chart(run, tmp_path, table, "/bar", "/size=300,200", "/nolegend")
    assert SECOND not in plain.colours() and len(components(plain, FIRST)) == 4


def bar_heights(gif, colours):
    """(top, bottom) of the bar drawn in each colour."""
    return [gif.bounds(c)[1::2] for c in colours]


def test_value_axis_ranges(run, tmp_path):
    colours = [FIRST, SECOND, THIRD]
    cases = [
        # values, options, axis minimum, axis maximum
        ((10, 20, 30), (), 0, 30),
        ((95, 100, 105), (), 90, 110),
        ((7, 7, 7), (), 0, 10),
        ((10, 20, 50), ("/ymax=1000",), 0, 1000),
        ((10, 20, 50), ("/ymax=10",), 0, 50),
    ]
    for values, options, low, high in cases:
        table = "m,v\n" + "".join(f"r{i},{v}\n" for i, v in enumerate(values))
        gif = chart(run, tmp_path, table, "/bar", "/cycle", "/ygrid", "/nolegend",
                    "/size=300,240", *options)
        rows = grid_rows(gif)
        top, bottom = rows[0], rows[-1]
        for (bar_top, bar_bottom), v in zip(bar_heights(gif, colours), values):
            assert abs(bar_bottom - bottom) <= 1, values
            expected = bottom - (v - low) / (high - low) * (bottom - top)
            assert abs(bar_top - expected) <= 1.5, (values, options, v)


def test_normalised_labels_read_0_to_100(run, tmp_path):
    normal = chart(run, tmp_path, "m,v\na,0\nb,0.5\nc,1\n", "/bar", "/normal", "/size=300,200",
                   name="normal.gif")
    percent = chart(run, tmp_path, "m,v\na,0\nb,50\nc,100\n", "/bar", "/size=300,200",
                    name="percent.gif")
    assert normal._rows == percent._rows  # same bars, same labels 0 to 100


def test_two_day_date_axis_is_marked_in_days(run, tmp_path):
    table = "day,v\n01/01/2026,1\n01/02/2026,3\n01/03/2026,2\n"
    gif = chart(run, tmp_path, table, "/line", "/xmark=red", "/size=400,200", "/nolegend")
    columns = {x for x in range(gif.width) for y in range(gif.height) if gif.rgb(x, y) == RED}
    assert len(columns) == 3


def test_header_only_table_draws_captions_legend_and_title(run, tmp_path):
    gif = chart(run, tmp_path, "m,a,b\n", "/bar", "/size=200,100", "/caption=Title",
                "/xcaption=Months", "/ycaption=Sales")
    # Two legend entries, two swatches at the left below the title's row (13 + 2 pixels), and
    # nothing else in colour.
    assert gif.bounds(FIRST) == (2, 18, 8, 24)
    assert gif.bounds(SECOND) == (2, 30, 8, 36)
    assert gif.count(BLACK) > 50  # the texts


def test_one_entry_legend_has_no_swatch(run, tmp_path):
    gif = chart(run, tmp_path, "m,v\na,1\n", "/legend", "/size=100,40")
    assert FIRST not in gif.colours()
    assert gif.count(BLACK) > 10
    two = chart(run, tmp_path, "m,v,w\na,1,2\n", "/legend", "/size=100,40")
    assert two.bounds(FIRST) == (2, 3, 8, 9)


def test_transparent_legend_background_gives_halos(run, tmp_path):
    chart(run, tmp_path, "m,v\n", "/bar", "/nolegend", "/size=200,100", "/background=yellow",
          name="overlay.gif")
    overlay = f"/overlay={tmp_path}/overlay.gif"
    table = "m,value,other\na,1,2\n"
    halo = chart(run, tmp_path, table, "/legend", overlay, "/background=white,transparent")
    boxed = chart(run, tmp_path, table, "/legend", overlay)
    box = (0, 0, 44, 26)  # (longest entry + 2) characters and two lines, plus 2
    assert boxed.count(YELLOW, box) == 0  # the legend box is filled white
    assert halo.count(YELLOW, box) > 0    # no box ...
    assert halo.count(WHITE, box) > 20    # ... but a white halo round the texts
    assert halo.count(BLACK, box) == boxed.count(BLACK, box)


def test_captions_take_their_room_and_the_title_tops_the_chart(run, tmp_path):
    gif = chart(run, tmp_path, "m,v\n", "/pie", "/nolegend", "/size=200,100",
                "/xcaption=red,Months", "/ycaption=blue,Sales", "/caption=0x00FF00,Title")
    # Medium font cells are 7 x 13. The x caption sits on the bottom line, centred.
    x0, y0, x1, y1 = gif.bounds(RED)
    assert 79 <= x0 and x1 <= 79 + 6 * 7 - 1 and x1 - x0 >= 30
    assert 86 <= y0 and y1 <= 98
    # The y caption runs upwards at the left edge, centred on the 70 rows between the title's
    # row and the x caption.
    x0, y0, x1, y1 = gif.bounds(FIRST)
    assert 1 <= x0 and x1 <= 13
    assert 15 + 17 <= y0 and y1 <= 15 + 17 + 35 and y1 - y0 >= 25
    # The title is centred on the width the y caption left (200 - 15) at the top.
    x0, y0, x1, y1 = gif.bounds((0, 255, 0))
    assert (185 - 35) // 2 <= x0 and x1 <= (185 - 35) // 2 + 34
    assert 0 <= y0 and y1 <= 2 + 13


def test_pie_with_a_legend_strip_keeps_legend_and_pie_apart(run, tmp_path):
    table = "k,v\n" + "".join(f"s{i},{i + 1}\n" for i in range(12))
    gif = chart(run, tmp_path, table, "/pie", "/size=240,300")
    # A tall image and twelve entries: the legend takes a strip on the left (at 2 + 2 x pad,
    # 4 x pad lower), the pie the room right of it, whole.
    seventh = (255, 102, 153)  # the seventh list colour, 0x9966FF
    swatch, wedge = components(gif, seventh)
    assert swatch[0] == 2 + 2 and swatch[2] - swatch[0] == 6
    legend_right = 2 + (len("s11 ( 15% )") + 2) * 6 + 2
    assert wedge[0] > legend_right
    assert gif.count(BLACK, (gif.width - 1, 0, gif.width - 1, gif.height - 1)) == 0
    outline = components(gif, BLACK)[-1]
    assert outline[2] < gif.width - 1 and outline[0] > legend_right
