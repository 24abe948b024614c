#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SplitterSettings;

// Splits one input line (its line feed included, when it has one) into cells.
using RowSplitter = std::vector<std::string> (*)(std::string_view line,
                                                 const SplitterSettings& settings);

// The default: cells may be quoted; a doubled quote inside a quoted cell stands for one.
std::vector<std::string> SplitQuoted(std::string_view line, const SplitterSettings& settings);
// No quoting at all.
std::vector<std::string> SplitPlain(std::string_view line, const SplitterSettings& settings);
// No quoting; the escape character brings in a character by number or by letter.
std::vector<std::string> SplitEscaped(std::string_view line, const SplitterSettings& settings);

struct SplitterSettings {
    RowSplitter splitter = SplitQuoted;
    char delimiter = ',';
    char quote = '"';
    char escape = '\\';
    char recordEnd = '\n';
};

// The run's splitter settings, chosen by the coldelim option.
SplitterSettings& TheSplitterSettings();
