#pragma once

#include <string_view>

// A lone "-" as a file name is standard input or standard output, as for every Linux tool; a
// file really named "-" is reached as "./-".
inline bool NamesStandardStream(std::string_view name) {
    return name == "-";
}
