#include "pagepull/help_page.h"

#include "pagepull/option_keywords.h"

std::string PagepullHelpPage() {
    std::string page =
        "Usage: pagepull [OPTION...] URL [FILE]\n"
        "Sends one HTTP GET (or POST) to an http or https URL and writes the body to\n"
        "FILE, or to standard output without one or with \"-\" (a file named \"-\" is\n"
        "\"./-\").\n\n"
        "Options begin with \"/\" or \"-\", a value follows \"=\" or \":\", \"no\" or \"!\" "
        "before a\nswitch turns it off, and the letters in brackets may be left out; \"--\" ends "
        "the\noptions.\n";
    page += OptionLines(kPagepullKeywords, kPagepullOptionHelp);
    page += "  --help, -h                this page\n  --version                 the version line\n";
    return page;
}
