"""chartle's command line: errors and exit codes, file opening order, argument files, fonts."""
import os
import struct
import subprocess

import pytest
from conftest import BIN

TABLE = b"Month,Sales,Cost\nJan,10,8\nFeb,12,9\nMar,15,11\n"


def exit_code(number):
    """What a POSIX parent sees of 1300 + the message number."""
    return (1300 + number) % 256


def message(number, text):
    return f"ERROR #{number}: {text}\n\n".encode()


def gif_size(data):
    assert data[:6] in (b"GIF87a", b"GIF89a"), data[:40]
    return struct.unpack("<HH", data[6:10])


@pytest.mark.parametrize("args, number, text", [
    ([], 3, "Must specify PIE, BAR, SCATTER, or LINE graph \n (type chartle /? for more options)"),
    (["/nolegend", "/size=10,10"], 3,
     "Must specify PIE, BAR, SCATTER, or LINE graph \n (type chartle /? for more options)"),
    (["/bar", "/transpose"], 10, "Unknown argument '/transpose'"),
    (["/bar", "/mark=red"], 10, "Unknown argument '/mark=red'"),
    (["/bar", "/grid=gray", "/xgrid=red"], 10, "Unknown argument '/xgrid=red'"),
    (["/bar", "/interpolate"], 18, "Interpolate option is invalid with pie, bar, or stack."),
    (["/pie", "/int"], 18, "Interpolate option is invalid with pie, bar, or stack."),
    (["/bar", "/font=TINY"], 11, "Unknown font 'TINY'"),
    (["/bar", "/label=red", "/font=,fonts/none.zfn"], 11, "Unknown font 'fonts/none.zfn'"),
    (["/bar", "/args=missing.txt"], 17, "Argument file not found missing.txt"),
    (["/bar", "/input=missing.csv"], 1, "Could not open input file 'missing.csv'"),
    (["/bar", "/output=no/such/dir/out.gif"], 2, "Could not open output file 'no/such/dir/out.gif'"),
    (["/bar", "/overlay=missing.gif"], 6, "Could not open overlay GIF file 'missing.gif'"),
])
def test_errors_print_their_message_and_exit_with_1300_plus_the_number(run, args, number, text):
    result = run("chartle", *args, input=TABLE)
    assert result.stderr == message(number, text)
    assert result.returncode == exit_code(number)


@pytest.mark.parametrize("args, number", [
    (["/input=missing.csv", "/size=100,100"], 1),
    (["/input=data.csv", "/overlay=missing.gif"], 6),
    (["/input=data.csv", "/overlay=data.csv"], 7),
    (["/input=data.csv"], 8),
])
@pytest.mark.parametrize("before", [None, b"an older picture"])
def test_failed_run_leaves_the_output_as_it_was(run, tmp_path, args, number, before):
    (tmp_path / "data.csv").write_bytes(TABLE)
    out = tmp_path / "out.gif"
    if before is not None:
        out.write_bytes(before)
    result = run("chartle", "/bar", "/output=out.gif", *args)
    assert result.returncode == exit_code(number), result.stdout
    assert (out.read_bytes() if out.exists() else None) == before
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith("out")) == (
        [] if before is None else ["out.gif"])


def test_output_replaces_an_older_file_and_keeps_its_mode(run, tmp_path):
    (tmp_path / "data.csv").write_bytes(TABLE)
    out = tmp_path / "out.gif"
    out.write_bytes(b"old")
    out.chmod(0o640)
    result = run("chartle", "/bar", "/size=100,80", "/input=data.csv", "/output=out.gif")
    assert result.returncode == 0, result.stdout
    assert gif_size(out.read_bytes()) == (100, 80)
    assert out.stat().st_mode & 0o777 == 0o640


def test_output_through_a_link_replaces_the_file_it_names(run, tmp_path):
    (tmp_path / "data.csv").write_bytes(TABLE)
    (tmp_path / "real.gif").write_bytes(b"old")
    (tmp_path / "out.gif").symlink_to("real.gif")
    result = run("chartle", "/bar", "/size=100,80", "/input=data.csv", "/output=out.gif")
    assert result.returncode == 0, result.stdout
    assert (tmp_path / "out.gif").is_symlink()
    assert gif_size((tmp_path / "real.gif").read_bytes()) == (100, 80)


def test_output_to_a_device_is_written_in_place(run, tmp_path):
    result = run("chartle", "/bar", "/size=100,80", "/output=/dev/stdout", input=TABLE)
    assert result.returncode == 0
    assert gif_size(result.stdout) == (100, 80)


@pytest.mark.parametrize("output, shown", [("/output=/dev/full", "/dev/full"), (None, "-")])
def test_output_that_cannot_be_written_says_why(tmp_path, home, output, shown):
    with open("/dev/full", "wb") as full:
        result = subprocess.run([str(BIN / "chartle"), "/bar", "/size=100,80"] + (
            [output] if output else []), input=TABLE, stdout=full, stderr=subprocess.PIPE,
            env=dict(os.environ, QUARTET_HOME=str(home)), cwd=tmp_path)
    assert result.stderr == (f"ERROR #2: Could not open output file '{shown}'\n"
                             "No space left on device\n\n").encode()
    assert result.returncode == exit_code(2)


@pytest.mark.parametrize("option", ["/input", "/overlay"])
def test_output_that_names_the_input_or_overlay_is_refused(run, tmp_path, option):
    (tmp_path / "data.csv").write_bytes(TABLE)
    result = run("chartle", "/bar", "/size=100,100", f"{option}=data.csv", "/output=./data.csv",
                 input=TABLE)
    assert result.stderr == message(2, "Could not open output file './data.csv'")
    assert result.returncode == exit_code(2)
    assert (tmp_path / "data.csv").read_bytes() == TABLE


@pytest.mark.parametrize("table, number, text", [
    (b"", 4, "First row of data set must contain field names"),
    (b"\nJan,1\n", 9, "Column count is zero in input file '(null)'"),
])
def test_table_without_header(run, table, number, text):
    result = run("chartle", "/bar", "/size=100,100", input=table)
    assert result.stderr == message(number, text)
    assert result.returncode == exit_code(number)


def test_table_errors_name_the_input_file(run, tmp_path):
    (tmp_path / "empty.csv").write_bytes(b"\n")
    result = run("chartle", "/bar", "/size=100,100", "/input=  empty.csv")
    assert result.stderr == message(9, "Column count is zero in input file 'empty.csv'")


@pytest.mark.parametrize("args", [
    ["/bar", "/pie"],
    ["/legend", "/coldelim=tab"],
    ["/scatter", "/interpolate", "/nox"],
    ["/ba", "/back=red", "/grid=gray:0", "/ygrid=blue", "/smooth", "/normal"],
    ["/line", "/legend :0", "/joints", "/caption=red,Sales", "/label=magenta,vert"],
    ["/stack", "/colors=red;blue", "/cycle", "/font=large,tiny", "/dateformat=%Y"],
])
def test_charts_that_the_options_allow(run, tmp_path, args):
    table = TABLE.replace(b",", b"\t") if "/coldelim=tab" in args else TABLE
    (tmp_path / "data.csv").write_bytes(table)
    result = run("chartle", *args, "/size=240,160", "/input=data.csv", "/output=out.gif")
    assert result.stdout == b""
    assert result.returncode == 0
    assert gif_size((tmp_path / "out.gif").read_bytes()) == (240, 160)


def test_gif_goes_to_standard_output_by_default(run):
    result = run("chartle", "/bar", "/size=120,90", input=TABLE)
    assert result.returncode == 0
    assert gif_size(result.stdout) == (120, 90)


def test_argument_file_named_by_the_first_positional_argument(run, tmp_path):
    (tmp_path / "data.csv").write_bytes(TABLE)
    (tmp_path / "args.txt").write_text(
        "# a comment line\n"
        "bar\n"
        "\n"
        "   indented lines are skipped too\n"
        "size=200,100   \n"
        "-input=data.csv\n"
        "/output=out.gif\n"
        "transpose\n")  # unknown inside a file: ignored
    result = run("chartle", "args.txt", "/pad=2")
    assert result.stdout == b""
    assert result.returncode == 0
    assert gif_size((tmp_path / "out.gif").read_bytes()) == (200, 100)


def test_argument_file_decides_what_the_options_set_on_every_pass(run, tmp_path):
    # The chart type comes from the file alone: the /pie next to it is read, then replaced.
    (tmp_path / "args.txt").write_text("size=50,40\n")
    result = run("chartle", "/args=args.txt", "/pie", input=TABLE)
    assert result.stderr.startswith(b"ERROR #3: ")
    assert result.returncode == exit_code(3)


FONT = (
    "ZKFONT 1.0\n"
    "Offset: 32\n"
    "Count: 96\n"
    "Width: 5\n"
    "Height: 7\n"
    "\n"
    "#3\nXXX\nX X\nXXX\n"
)


def test_font_file_is_read_from_text_once_and_then_from_its_cache(run, tmp_path):
    fonts = tmp_path / "fonts"
    fonts.mkdir()
    (fonts / "label.zfn").write_text(FONT)
    args = ["/bar", "/size=200,120", "/label=@fonts/label.zfn", "/output=out.gif"]
    first = run("chartle", *args, input=TABLE)
    assert first.returncode == 0, first.stdout
    cache = (fonts / "label.zfb").read_bytes()
    assert cache.startswith(b"ZKFB 1.000000\r\n")
    assert struct.unpack("<4i", cache[15:31]) == (96, 32, 5, 7)
    assert len(cache) == 15 + 28 + 96 * 5 * 7
    picture = (tmp_path / "out.gif").read_bytes()

    # The text file is no longer read: the cache alone gives the same chart.
    (fonts / "label.zfn").write_text("garbage\n")
    second = run("chartle", *args, input=TABLE)
    assert second.returncode == 0, second.stdout
    assert (tmp_path / "out.gif").read_bytes() == picture


@pytest.mark.parametrize("text, number, detail", [
    ("ZKFONT 2\n", 13, "Font version is too high fonts/bad.fnt"),
    ("PK\x03\x04 binary\n", 14, "Font file is invalid fonts/bad.fnt"),
    ("ZKFONT 1\nOffset: 0\nCount: 1\nWidth: 1\nHeight: 1\n\n", 16, "Font file missing header Offset "),
    ("ZKFONT 1\nOffset: 32\nCount: 1\nWidth: 1\nHeight: 1\n", 15, "Font file has no data."),
])
def test_bad_font_files(run, tmp_path, text, number, detail):
    (tmp_path / "fonts").mkdir()
    (tmp_path / "fonts" / "bad.fnt").write_text(text)
    result = run("chartle", "/bar", "/font=fonts/bad.fnt", input=TABLE)
    assert result.stderr == message(number, detail)
    assert result.returncode == exit_code(number)


def test_hostile_argument_file_ends_cleanly(run, tmp_path):
    (tmp_path / "args.txt").write_bytes(
        b"bar\n" + b"\x00\xff\x01garbage\n" * 2000 + b"x" * 100000 + b"\nargs=args.txt\n")
    result = run("chartle", "args.txt", input=TABLE)
    # Whatever the lines say, the run ends with a numbered message or a chart, never a crash.
    assert result.returncode in (0, exit_code(3), exit_code(8), exit_code(10))
