/*
 * Prints the tool's help and version to standard output. One page is built here from the command,
 * option and format tables; the others, like the version line, are message texts loaded by number.
 * For those, ShowHelp takes words from the remaining arguments, falls back on options that imply a
 * command, and leaves the choice of number to PageFor.
 */
#include "tabrex/help.h"

#include <cstdio>
#include <string>

#include "common/help_page.h"
#include "common/messages.h"
#include "common/options.h"
#include "tabrex/command_word.h"
#include "tabrex/formats/format_words.h"
#include "tabrex/option_keywords.h"

namespace {

void WriteText(int32_t number) {
    std::string text;
    LoadMessage(number, text);
    fwrite(text.data(), 1, text.size(), stdout);
}

// The tests run from strongest to weakest: parameters, the command, /fixed, then a format word,
// with page 101 when nothing matches. The command output with the topic csv gives 106, not 108,
// since the first switch returns before a format is looked at.
int32_t PageFor(const char* topic, CommandKind command) {
    const bool parameters = GetOption("p*arameters", nullptr, nullptr) != nullptr;
    if ((topic != nullptr && MatchKeyword("p*arameters", topic)) || parameters) return 103;
    switch (command) {
        case CommandKind::kInput:
            return 104;
        case CommandKind::kOutput:
            return 106;
        case CommandKind::kSql:
            return 105;
        case CommandKind::kNone:
            break;
    }
    // Help on a format takes a scratch record: a format word may set a column delimiter.
    TransferSettings scratch;
    FormatKind format = FormatOfWord(GetOption("f*ormat", nullptr, nullptr), scratch);
    // The topic counts only when the option named no format; an unknown word raises here, before
    // the /fixed test can answer.
    if (format == FormatKind::kUnknown) format = FormatOfWord(topic, scratch);
    if (GetOption("f*ixed", nullptr, nullptr) != nullptr) return 110;
    switch (format) {
        case FormatKind::kCsv:
            return 108;
        case FormatKind::kEscaped:
            return 109;
        case FormatKind::kCat:
            return 107;
        case FormatKind::kFixed:
            return 110;
        case FormatKind::kUnknown:
            break;
    }
    return 101;
}

// "cs[v]" for "cs*v": a word as its option would be shown, without the lead.
std::string WordForm(const char* pattern) {
    return OptionForm(pattern, {}).substr(1);
}

// Matched to kCommandWords by index alone: the loop in GeneratedHelpPage counts that table, so
// this one needs a text for each word, in the same order.
const char* const kCommandTexts[] = {
    "reads a text file (or standard input) into one table",
    "writes the rows of tables or queries as text",
    "runs one statement",
};

}  // namespace

std::string GeneratedHelpPage() {
    std::string page =
        "Usage: tabrex COMMAND [/database=]DATABASE [SOURCE] [FILE] [OPTION...]\n"
        "Moves tables between text files and databases.\n\nCommands:\n";
    for (size_t i = 0; i < std::size(kCommandWords); ++i) {
        std::string line = "  " + WordForm(kCommandWords[i].pattern);
        // Pads to column 12: a form of 7 characters makes 9 with its indent and gets 3 spaces. A
        // form may have at most 10 characters, as the unsigned subtraction wraps beyond that.
        page += line + std::string(12 - line.size(), ' ') + kCommandTexts[i] + "\n";
    }
    page +=
        "The command may be left out when an option implies it: /query, /sql, /outputfile\n"
        "and /append (output or sql), /inputfile (input). SOURCE is a table, a stored\n"
        "query or an SQL text; without one, output reads it from standard input. A FILE\n"
        "of \"-\" is standard input or output; a file named \"-\" is \"./-\".\n\n"
        "Options begin with \"/\" or \"-\", a value follows \"=\" or \":\", \"no\" or \"!\" "
        "before a\nswitch turns it off, and the letters in brackets may be left out; \"--\" ends "
        "the\noptions. Delimiter values take \\t, \\n, \\; and octal escapes such as \\011.\n";
    page += OptionLines(kTabrexKeywords, kTabrexOptionHelp);
    page += "  --help, -h                this page\n  --version                 the version line\n";
    page += "\nFormats (/format=):";
    for (const FormatWord& word : kFormatWords) page += " " + WordForm(word.pattern);
    page +=
        "\n\n/help [TOPIC] prints the pages of the tool's first release (TOPIC: input,\n"
        "output, sql, csv, pipe, fixed, cat or parameters); where they differ, this page\n"
        "holds.\n";
    return page;
}

void ShowGeneratedHelp() {
    const std::string page = GeneratedHelpPage();
    fwrite(page.data(), 1, page.size(), stdout);
}

void ShowVersion() {
    WriteText(102);
    fputc('\n', stdout);
}

void ShowHelp() {
    const char* topic = TakeArg(1, nullptr);
    CommandKind command = CommandOfWord(topic);
    if (command != CommandKind::kNone) {
        // The first word was the command, so the next one is the topic; PageFor then heeds it only
        // if it asks for the parameters.
        topic = TakeArg(1, nullptr);
    } else {
        const struct {
            const char* pattern;
            CommandKind command;
        } kImplied[] = {{"o*utputfile", CommandKind::kOutput},
                        {"i*nputfile", CommandKind::kInput},
                        {"s*ql", CommandKind::kSql},
                        {"q*uery", CommandKind::kOutput}};
        // The loop has no break, so the last option present decides: /inputfile with /sql gives
        // the sql page, /sql with /query the output page.
        for (const auto& implied : kImplied) {
            if (GetOption(implied.pattern, nullptr, nullptr) != nullptr) command = implied.command;
        }
    }
    // The page is chosen before anything is printed, so a topic that raises leaves no stray line
    // feed behind.
    const int32_t page = PageFor(topic, command);
    fputc('\n', stdout);
    WriteText(page);
    fputc('\n', stdout);
}
