/*
 * Cuts one line into cells under three sets of rules. Split walks the line: it skips spaces, lets
 * the splitter's own reader take a cell, and goes on only if a delimiter follows. Each reader must
 * therefore leave `at` on the delimiter, the record end or the end of the text, or the remaining
 * cells are lost.
 */
#include "chartle/data/row_splitter.h"

#include <cstdlib>
#include <string>

namespace {

bool EndsCell(char c, const SplitterSettings& settings) {
    return c == settings.delimiter || c == settings.recordEnd;
}

// The cells of `line`, each read by `readCell` from its first character after the blanks.
template <class ReadCell>
std::vector<std::string> Split(std::string_view line, const SplitterSettings& settings,
                               bool emptyLineHasCell, ReadCell readCell) {
    std::vector<std::string> cells;
    // A line holding only its record end gives SplitQuoted no cells but the other two splitters
    // one empty cell. Text of length zero gives none in any of them.
    if (line.empty() || line[0] == settings.recordEnd) {
        if (emptyLineHasCell && !line.empty()) cells.emplace_back();
        return cells;
    }
    size_t at = 0;
    while (true) {
        while (at < line.size() && line[at] == ' ') ++at;
        cells.push_back(readCell(line, at));
        // A delimiter always brings in one more cell, so "a,b," has an empty third one.
        if (at < line.size() && line[at] == settings.delimiter) {
            ++at;
            continue;
        }
        return cells;
    }
}

}  // namespace

std::vector<std::string> SplitQuoted(std::string_view line, const SplitterSettings& settings) {
    return Split(line, settings, false, [&](std::string_view text, size_t& at) {
        std::string cell;
        // A quote counts only as the cell's first character; in ab"c it is ordinary text.
        if (at < text.size() && text[at] == settings.quote) {
            ++at;
            while (at < text.size()) {
                if (text[at] == settings.quote) {
                    // The pair is tested before the closing quote, so "a""b" gives a"b.
                    if (at + 1 < text.size() && text[at + 1] == settings.quote) {
                        cell += settings.quote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                // Delimiters and record ends are plain text inside quotes. Without a closing quote
                // the cell takes the rest of the line, line feed included.
                cell += text[at++];
            }
            // Whatever follows the closing quote up to the cell's end is dropped.
            while (at < text.size() && !EndsCell(text[at], settings)) ++at;
            return cell;
        }
        while (at < text.size() && !EndsCell(text[at], settings)) cell += text[at++];
        return cell;
    });
}

std::vector<std::string> SplitPlain(std::string_view line, const SplitterSettings& settings) {
    return Split(line, settings, true, [&](std::string_view text, size_t& at) {
        std::string cell;
        while (at < text.size() && !EndsCell(text[at], settings)) cell += text[at++];
        return cell;
    });
}

std::vector<std::string> SplitEscaped(std::string_view line, const SplitterSettings& settings) {
    return Split(line, settings, true, [&](std::string_view text, size_t& at) {
        std::string cell;
        while (at < text.size() && !EndsCell(text[at], settings)) {
            char c = text[at++];
            if (c != settings.escape) {
                cell += c;
                continue;
            }
            // An escape character that ends the text is dropped.
            if (at >= text.size()) break;
            char next = text[at];
            if (next >= '0' && next <= '9') {
                // The number ends at the first character that cannot belong to it.
                std::string rest(text.substr(at));
                char* end = nullptr;
                // Base 0 allows decimal, octal and hexadecimal: \65, \0101 and \0x41 all give "A".
                // A digit right after the code is read as part of it, so \651 is 651, whose low
                // eight bits are 139.
                long code = std::strtol(rest.c_str(), &end, 0);
                at += static_cast<size_t>(end - rest.c_str());
                cell += static_cast<char>(code & 0xFF);
                continue;
            }
            ++at;
            switch (next) {
                case 'n':
                    cell += '\n';
                    break;
                case 'r':
                    cell += '\r';
                    break;
                case 't':
                    cell += '\t';
                    break;
                default:
                    // An escaped delimiter lands here and stays in the cell: a\,b is the single
                    // cell "a,b".
                    cell += next;
                    break;
            }
        }
        return cell;
    });
}

SplitterSettings& TheSplitterSettings() {
    // One instance lasts for the whole run; callers get a reference, so a change shows in later
    // reads.
    static SplitterSettings settings;
    return settings;
}
