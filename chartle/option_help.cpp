/*
 * Builds the help text as one string in the order usage, options, formats, and prints nothing
 * itself: RunChartle writes the result to standard output.
 */
#include "chartle/option_help.h"

#include "chartle/canvas/output_format.h"
#include "chartle/option_keywords.h"

std::string ChartleHelpPage() {
    std::string page =
        "Usage: chartle TYPE [OPTION...] [/input=TABLE] [/output=PICTURE]\n"
        "Draws a delimited text table (first row: the field names, first column: the\n"
        "x values) as a chart. TYPE is /bar, /pie, /line, /scatter, /stack, or /legend\n"
        "alone. Without /input or with \"-\" the table is read from standard input;\n"
        "without /output or with \"-\" the picture goes to standard output (a file named\n"
        "\"-\" is \"./-\").\n\n"
        "Options begin with \"/\" or \"-\", a value follows \"=\" or \":\", \"no\" or \"!\" "
        "before a\nswitch turns it off, and the letters in brackets may be left out; \"--\" ends "
        "the\noptions. A first argument that is no option names an argument file. A\n"
        "caption's text holds a comma in double quotes (\"a, b\") or as \\, (a\\, b).\n";
    // ParsePass checks the command line against this same keyword table, so the page and the check
    // share one list.
    page += OptionLines(kChartleKeywords, kChartleOptionHelp);
    // RunChartle answers these two long forms before the option scan starts, so their lines are
    // written out here.
    page += "  --help                    this page\n  --version                 the version line\n";
    // This heading relies on table order: the first row of kOutputFormats has to be the format
    // used for standard output.
    page += "\nFormats (chosen by the output name; standard output is the first):\n";
    for (const OutputFormat& entry : kOutputFormats) {
        page += std::string("  ") + entry.name;
        // A null suffix marks the format for names no other row claims; appending it to a string
        // would be undefined, hence the test.
        page += entry.suffix != nullptr ? std::string(" (a name ending in ") + entry.suffix + ")\n"
                                        : std::string(" (any other name)\n");
    }
    return page;
}
