"""chartle's help pages and version line: exact bytes, exit 0, no file opened."""
import pytest


def lines(*items):
    """A page as stored: items are (blanks, text) pairs or plain texts, joined by line feeds."""
    return "\n".join(" " * item[0] + item[1] if isinstance(item, tuple) else item
                     for item in items).encode()


COLOUR_PAGE = lines(
    "---CHARTLE COLOR TABLES---------",
    (3, "The '/colors' option may specify a file containing a list of "),
    (3, "color names or numbers.  If the parameter contains a ',' or ';', "),
    (3, "it is assumed to be a list of colors.  These colors are cycled "),
    (3, "through for each row of data."),
    "",
    (3, "RGB colors may be supplied as hexadeximal (0xFFFFFF) or integer "),
    (3, "values.  Each GIF has a maximum of 250 colors."),
    "",
    (3, "Colors are used in the 'line', 'font' and 'background' options."),
    (3, ""),
    "---NAMED COLORS--------------",
    "",
    (7, "NAME           R   G   B          NAME           R   G   B"),
    (5, "----------------------------      ----------------------------"),
    (5, "transparent      *   *   *        green            0   255 0"),
    (5, "black            0   0   0        cyan             0   255 255"),
    (5, "white            255 255 255      brick            128 0   0"),
    (5, "gray             128 128 128      navy             0   0   128"),
    (5, "red              255 0   0        olive            16  128 0"),
    (5, "yellow           255 255 0        sea              0   128 128"),
    (5, "blue             0   0   255      "),
    "",
)

INPUT_PAGE = lines(
    "",
    "---CHARTLE DATA INPUT---------",
    "",
    (3, "The '/input' option may specify a file containing delimited ASCII "),
    (3, "(not UNICODE!) text.  Otherwise, CHARTLE will read from standard input (stdin)"),
    "",
    (3, "The first row of data *must* be a list of field names."),
    "",
    (3, "The default delimiter is a ',' with double-quoted text fields (CSV-format)"),
    "",
    "---THE COLDELIM OPTION-----",
    "",
    (3, "The '/coldelim' option bay be set to allow CHARTLE to import a variety"),
    (3, "ASCII file formats.  (fixed-width parsing not available in this release)"),
    "",
    (3, "-'tab' : tab (ASCII 9) delimited file, without quoting"),
    (3, "-'quick: comma-delimited, also without quoting logic"),
    (3, "-'pipe': delimited by pipes...with a '\\' escape character"),
    (3, "- a single charater: no quoting logic is used"),
    (3, "- charater followed by '\\': delimited by first, 'escape' logic is used"),
    (3, "- 2 charaters: the second character is used as the quote character"),
    "",
    "For help with color-table input, use 'CHARTLE /help=colors'",
    "",
)

USAGE_PAGE = lines(
    "",
    "USAGE: chartle /{bar|pie|line|scatter|stack|legend} [/op1[=vl1]] [/op2[=vl2]] ...",
    (3, "OR: chartle /help=[about|color|input|order]"),
    "-----------------------------------------------------------------------------",
    (3, "/input       file   (stdin)    input file to read from"),
    (3, "/output      file   (stdout)   output file to write to"),
    (3, "/coldelim    bool   (false)    input column delimiter ('tab', 'pipe', ';')"),
    (3, "/normal      bool   (false)    normalize the data before graphing"),
    (3, "/transpose   bool   (false)    input data is 'by column' vs. 'by row'"),
    (3, "/size*       pair              width,height of resulting image in pixels"),
    (3, "/background  color  (white)    background color"),
    (3, "/overlay*    file              GIF image to draw on top of"),
    (3, "/legend      bool   (true)     add a legend to the chart"),
    (3, "/thick       int    (1)        line thickness used"),
    (3, "/colors      file or list      filename of color table or list of colors*"),
    (3, "/border      line              color[:thickness] of border"),
    (3, "/joints      int    (0)        thickness of joints for line graph"),
    (3, "/offset      pair   (0,0)      universal (x,y) offset (for overlays)"),
    "----X-Y AXIS OPTIONS---------------------------------------------------------",
    (3, "/grid        line              color[:thickness] of axis grid"),
    (3, "/mark        line   (black:1)  color[:thickness] of axis marks"),
    (3, "/format      bool              strftime or sprintf formatting"),
    (3, "/label       font   (small)    'tiny|small|med|large','color','vert|horiz'"),
    "* either 'size' or 'overlay' is required, if both then overlay is cropped",
)

ABOUT_PAGE = lines(
    "---ABOUT CHARTLE---------",
    "",
    (3, "Chartle is designed for realtime and/or batch production of simple graphs "),
    (3, "and charts for mass electronic distribution.  Chartle graphs are simple "),
    (3, "and well compressed, suitable for large-scale production."),
    "",
    "---COMMAND-LINE OPTIONS------------",
    "",
    (3, "*BOOL* options are either 'on' or 'off'.  Their presence on the command "),
    (10, "line enables them unless they are preceded by the letters 'no' or "),
    (10, "an exclamation mark '!'. (EG: '/nolegend' OR '/!legend')"),
    (3, "*LINE* options determine the color and thickness of the line used.  "),
    (10, "- Thickness in pixels follows the color (EG: gray:2) "),
    (10, "- Default line width is always 1"),
    (3, "*FONT* options are used for labels or legends.  There are currently "),
    (10, "only 4 fonts available, 'tiny|small|medium|large', default 'small'"),
    (10, "- May add a color name or number to the font (EG: large,0x770000)"),
    (10, "- May add 'vert' or 'horiz' to the font name (EG: tiny,red,vert)"),
    (3, "*AXIS* options can be used alone or preceded by 'x' or 'y'. "),
    (10, "- For example: '/grid=gray:4' OR '/xgrid=gray:4'"),
    (3, "*ALL* options can be abbreviated to uniqueness "),
    (3, "*LIST* or *PAIR* options are delimited with commas, semicolons, or colons"),
    (3, "*OVERLAY* charts are tricky! make sure your data sets sync up..."),
    "",
)


@pytest.mark.parametrize("args, page", [
    (["/help=colors"], COLOUR_PAGE),
    (["-help:c"], COLOUR_PAGE),
    (["/help=input"], INPUT_PAGE),
    (["/help=about"], ABOUT_PAGE),
    (["/help"], USAGE_PAGE),
    (["/?"], USAGE_PAGE),
    (["/help=order"], USAGE_PAGE),
    (["/help=Colors"], USAGE_PAGE),
    (["/ver"], b"Chartle version 1.5 build 29"),
    (["/version", "/help"], USAGE_PAGE),
])
def test_page_prints_exactly_and_ends_the_run(run, tmp_path, args, page):
    # The files named beside the page option are never opened: no output file appears.
    result = run("chartle", *args, "/bar", "/input=missing.csv", "/output=out.gif",
                 "/overlay=missing.gif", "/transpose")
    assert result.stdout == page + b"\n"
    assert result.returncode == 0
    assert not (tmp_path / "out.gif").exists()


def test_misspellings_are_kept():
    assert b"bay be set" in INPUT_PAGE and b"charater" in INPUT_PAGE
    assert b"hexadeximal" in COLOUR_PAGE


def test_page_named_in_an_argument_file(run, tmp_path):
    (tmp_path / "args.txt").write_text("# the about page\nhelp=about\n")
    result = run("chartle", "args.txt")
    assert result.stdout == ABOUT_PAGE + b"\n"
    assert result.returncode == 0
