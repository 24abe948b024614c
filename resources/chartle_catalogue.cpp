#include "resources/chartle_catalogue.h"

namespace {

// The help pages are kept line by line, each line written out with its blanks.
const CatalogueEntry kEntries[] = {
    {1, R"(Could not open input file '%s')"},
    {2, R"(Could not open output file '%s')"},
    {3, "Must specify PIE, BAR, SCATTER, or LINE graph \n (type chartle /? for more options)"},
    {4, R"(First row of data set must contain field names)"},
    {5, R"(Line %d, column count should be %d)"},
    {6, R"(Could not open overlay GIF file '%s')"},
    {7, R"(Overlay GIF file is invalid, %s)"},
    {8, R"(Must specify 'size', 'height'/'width' and/or overlay GIF)"},
    {9, R"(Column count is zero in input file '%s')"},
    {10, R"(Unknown argument '%s')"},
    {11, R"(Unknown font '%s')"},
    {12, R"(Font file not found %s)"},
    {13, R"(Font version is too high %s)"},
    {14, R"(Font file is invalid %s)"},
    {15, R"(Font file has no data.)"},
    {16, R"(Font file missing header %s )"},
    {17, R"(Argument file not found %s)"},
    {18, R"(Interpolate option is invalid with pie, bar, or stack.)"},
    {20,
     "---CHARTLE COLOR TABLES---------\n"
     "   The '/colors' option may specify a file containing a list of \n"
     "   color names or numbers.  If the parameter contains a ',' or ';', \n"
     "   it is assumed to be a list of colors.  These colors are cycled \n"
     "   through for each row of data.\n"
     "\n"
     "   RGB colors may be supplied as hexadeximal (0xFFFFFF) or integer \n"
     "   values.  Each GIF has a maximum of 250 colors.\n"
     "\n"
     "   Colors are used in the 'line', 'font' and 'background' options.\n"
     "   \n"
     "---NAMED COLORS--------------\n"
     "\n"
     "       NAME           R   G   B          NAME           R   G   B\n"
     "     ----------------------------      ----------------------------\n"
     "     transparent      *   *   *        green            0   255 0\n"
     "     black            0   0   0        cyan             0   255 255\n"
     "     white            255 255 255      brick            128 0   0\n"
     "     gray             128 128 128      navy             0   0   128\n"
     "     red              255 0   0        olive            16  128 0\n"
     "     yellow           255 255 0        sea              0   128 128\n"
     "     blue             0   0   255      \n"
     ""},
    {21,
     "\n"
     "---CHARTLE DATA INPUT---------\n"
     "\n"
     "   The '/input' option may specify a file containing delimited ASCII \n"
     "   (not UNICODE!) text.  Otherwise, CHARTLE will read from standard input (stdin)\n"
     "\n"
     "   The first row of data *must* be a list of field names.\n"
     "\n"
     "   The default delimiter is a ',' with double-quoted text fields (CSV-format)\n"
     "\n"
     "---THE COLDELIM OPTION-----\n"
     "\n"
     "   The '/coldelim' option bay be set to allow CHARTLE to import a variety\n"
     "   ASCII file formats.  (fixed-width parsing not available in this release)\n"
     "\n"
     "   -'tab' : tab (ASCII 9) delimited file, without quoting\n"
     "   -'quick: comma-delimited, also without quoting logic\n"
     "   -'pipe': delimited by pipes...with a '\\' escape character\n"
     "   - a single charater: no quoting logic is used\n"
     "   - charater followed by '\\': delimited by first, 'escape' logic is used\n"
     "   - 2 charaters: the second character is used as the quote character\n"
     "\n"
     "For help with color-table input, use 'CHARTLE /help=colors'\n"
     ""},
    {22,
     "\n"
     "USAGE: chartle /{bar|pie|line|scatter|stack|legend} [/op1[=vl1]] [/op2[=vl2]] ...\n"
     "   OR: chartle /help=[about|color|input|order]\n"
     "-----------------------------------------------------------------------------\n"
     "   /input       file   (stdin)    input file to read from\n"
     "   /output      file   (stdout)   output file to write to\n"
     "   /coldelim    bool   (false)    input column delimiter ('tab', 'pipe', ';')\n"
     "   /normal      bool   (false)    normalize the data before graphing\n"
     "   /transpose   bool   (false)    input data is 'by column' vs. 'by row'\n"
     "   /size*       pair              width,height of resulting image in pixels\n"
     "   /background  color  (white)    background color\n"
     "   /overlay*    file              GIF image to draw on top of\n"
     "   /legend      bool   (true)     add a legend to the chart\n"
     "   /thick       int    (1)        line thickness used\n"
     "   /colors      file or list      filename of color table or list of colors*\n"
     "   /border      line              color[:thickness] of border\n"
     "   /joints      int    (0)        thickness of joints for line graph\n"
     "   /offset      pair   (0,0)      universal (x,y) offset (for overlays)\n"
     "----X-Y AXIS OPTIONS---------------------------------------------------------\n"
     "   /grid        line              color[:thickness] of axis grid\n"
     "   /mark        line   (black:1)  color[:thickness] of axis marks\n"
     "   /format      bool              strftime or sprintf formatting\n"
     "   /label       font   (small)    'tiny|small|med|large','color','vert|horiz'\n"
     "* either 'size' or 'overlay' is required, if both then overlay is cropped"},
    {23,
     "---ABOUT CHARTLE---------\n"
     "\n"
     "   Chartle is designed for realtime and/or batch production of simple graphs \n"
     "   and charts for mass electronic distribution.  Chartle graphs are simple \n"
     "   and well compressed, suitable for large-scale production.\n"
     "\n"
     "---COMMAND-LINE OPTIONS------------\n"
     "\n"
     "   *BOOL* options are either 'on' or 'off'.  Their presence on the command \n"
     "          line enables them unless they are preceded by the letters 'no' or \n"
     "          an exclamation mark '!'. (EG: '/nolegend' OR '/!legend')\n"
     "   *LINE* options determine the color and thickness of the line used.  \n"
     "          - Thickness in pixels follows the color (EG: gray:2) \n"
     "          - Default line width is always 1\n"
     "   *FONT* options are used for labels or legends.  There are currently \n"
     "          only 4 fonts available, 'tiny|small|medium|large', default 'small'\n"
     "          - May add a color name or number to the font (EG: large,0x770000)\n"
     "          - May add 'vert' or 'horiz' to the font name (EG: tiny,red,vert)\n"
     "   *AXIS* options can be used alone or preceded by 'x' or 'y'. \n"
     "          - For example: '/grid=gray:4' OR '/xgrid=gray:4'\n"
     "   *ALL* options can be abbreviated to uniqueness \n"
     "   *LIST* or *PAIR* options are delimited with commas, semicolons, or colons\n"
     "   *OVERLAY* charts are tricky! make sure your data sets sync up...\n"
     ""},
    {24, R"(Chartle version 1.5 build 29)"},
};

}  // namespace

Catalogue ChartleCatalogue() {
    // The array converts to a span that takes its length from the array type, so a new entry is
    // included without a count to update. The span only points at the table; nothing is copied and
    // the caller frees nothing. The table has static storage, so the span and the text pointers
    // found through it stay valid for the whole run.
    return kEntries;
}
