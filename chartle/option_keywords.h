#pragma once

#include "common/help_page.h"

// Every keyword chartle reads from its command line, in the order it reads them. An option
// that names none of them is refused before anything is drawn, and "--help" shows each one;
// a new option is added here and to kChartleOptionHelp.
inline constexpr const char* kChartleKeywords[] = {
    "help",      "?",         "ver*sion",    "pa*d",    "li*ne",       "pi*e",         "ba*r",
    "st*ack",    "sc*atter",  "le*gend",     "no*rmal", "sm*ooth",     "int*erpolate", "th*ick",
    "xs*tep",    "ys*tep",    "xmin",        "xmax",    "ymin",        "ymax",         "xm*ark",
    "ym*ark",    "bo*rder",   "g*rid",       "xg*rid",  "yg*rid",      "cap*tion",     "xcap*tion",
    "ycap*tion", "la*bel",    "xl*abel",     "yl*abel", "ba*ckground", "bg*color",     "of*fset",
    "nox",       "j*oints",   "d*ateformat", "cy*cle",  "s*ize",       "w*idth",       "h*eight",
    "color*s",   "c*oldelim", "ov*erlay",    "i*nput",  "ou*tput",     "f*ont",        "arg*s",
};

// What "--help" says of each keyword.
inline constexpr OptionHelp kChartleOptionHelp[] = {
    {"help", "[TOPIC]", "a page of the first release: colors, input, about"},
    {"?", nullptr, "the same as /help"},
    {"ver*sion", nullptr, "the version line"},
    {"pa*d", "PIXELS", "the space around texts and the plot"},
    {"li*ne", nullptr, "a line chart"},
    {"pi*e", "[columns]", "a pie chart (of the rows; =columns: of the columns)"},
    {"ba*r", nullptr, "a bar chart"},
    {"st*ack", nullptr, "a chart of stacked bars"},
    {"sc*atter", nullptr, "a scatter chart"},
    {"le*gend", "[FONT]", "the legend (alone: a legend-only chart; 0: none)"},
    {"no*rmal", nullptr, "each value column scaled to the range 0 to 1"},
    {"sm*ooth", nullptr, "accepted; draws nothing different"},
    {"int*erpolate", nullptr, "line points placed by the x column's values"},
    {"th*ick", "PIXELS", "the thickness of the lines"},
    {"xs*tep", "STEP", "the step between x marks"},
    {"ys*tep", "STEP", "the step between y marks"},
    {"xmin", "VALUE", "the lowest x shown"},
    {"xmax", "VALUE", "the highest x shown"},
    {"ymin", "VALUE", "the lowest y shown"},
    {"ymax", "VALUE", "the highest y shown"},
    {"xm*ark", "[COLOUR,WIDTH]", "marks on the x axis"},
    {"ym*ark", "[COLOUR,WIDTH]", "marks on the y axis"},
    {"bo*rder", "[COLOUR,WIDTH]", "a border around the plot"},
    {"g*rid", "[COLOUR,WIDTH]", "both grids"},
    {"xg*rid", "[COLOUR,WIDTH]", "the grid of the x marks"},
    {"yg*rid", "[COLOUR,WIDTH]", "the grid of the y marks"},
    {"cap*tion", "TEXT,...", "the title: text, colour, font, left|right"},
    {"xcap*tion", "TEXT,...", "the caption of the x axis"},
    {"ycap*tion", "TEXT,...", "the caption of the y axis"},
    {"la*bel", "FONT,...", "the labels of both axes (-: none)"},
    {"xl*abel", "FONT,...", "the labels of the x axis"},
    {"yl*abel", "FONT,...", "the labels of the y axis"},
    {"ba*ckground", "COLOUR[,COLOUR]", "the background (white)"},
    {"bg*color", "COLOUR[,COLOUR]", "the same as /background"},
    {"of*fset", "X,Y", "where the chart is drawn on an overlay"},
    {"nox", nullptr, "the table has no x (label) column"},
    {"j*oints", "[SIZE]", "marks at the points of line charts (2)"},
    {"d*ateformat", "FORMAT", "the strftime form of date labels"},
    {"cy*cle", nullptr, "one series of bars in many colours"},
    {"s*ize", "WIDTH,HEIGHT", "the picture's size"},
    {"w*idth", "PIXELS", "the picture's width"},
    {"h*eight", "PIXELS", "the picture's height"},
    {"color*s", "LIST|FILE", "the colours of the series"},
    {"c*oldelim", "CHAR", "the column delimiter of the table (,)"},
    {"ov*erlay", "FILE", "a GIF to draw on"},
    {"i*nput", "FILE", "the table (standard input without one, or \"-\")"},
    {"ou*tput", "FILE", "the picture (standard output without one, or \"-\")"},
    {"f*ont", "FONT[,FONT]", "the fonts of the labels and of the legend"},
    {"arg*s", "FILE", "more options, one a line, from FILE"},
};
