/*
 * Prints the version or a help page, each a numbered message written to standard output. ShowHelp
 * works out a command and a topic from the arguments, or a command from the options that imply
 * one, and PageFor turns them into a message number.
 */
#include "tabrex/help.h"

#include <cstdio>
#include <string>

#include "common/messages.h"
#include "common/options.h"
#include "tabrex/command_word.h"
#include "tabrex/formats/format_words.h"

namespace {

void WriteText(int32_t number) {
    std::string text;
    LoadMessage(number, text);
    // Written by length, so percent signs and zero bytes in the message go out unchanged.
    fwrite(text.data(), 1, text.size(), stdout);
}

int32_t PageFor(const char* topic, CommandKind command) {
    // Parameters are tested before the command, so help on input with the topic "parameters" gives
    // 103 and not 104.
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
    // The option goes before the topic. A topic that is no format word raises 13, so 101 is
    // reached only when neither names a format.
    FormatKind format = FormatOfWord(GetOption("f*ormat", nullptr, nullptr), scratch);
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

}  // namespace

void ShowVersion() {
    WriteText(102);
    fputc('\n', stdout);
}

void ShowHelp() {
    const char* topic = TakeArg(1, nullptr);
    CommandKind command = CommandOfWord(topic);
    if (command != CommandKind::kNone) {
        topic = TakeArg(1, nullptr);
    } else {
        const struct {
            const char* pattern;
            CommandKind command;
        } kImplied[] = {{"o*utputfile", CommandKind::kOutput},
                        {"i*nputfile", CommandKind::kInput},
                        {"s*ql", CommandKind::kSql},
                        {"q*uery", CommandKind::kOutput}};
        for (const auto& implied : kImplied) {
            // The loop does not stop at a match, so the last matching row wins: an input file
            // together with a query gives the output page.
            if (GetOption(implied.pattern, nullptr, nullptr) != nullptr) command = implied.command;
        }
    }
    // The page is chosen before anything is printed, so an unknown word raises its error with no
    // output begun.
    const int32_t page = PageFor(topic, command);
    fputc('\n', stdout);
    WriteText(page);
    fputc('\n', stdout);
}
