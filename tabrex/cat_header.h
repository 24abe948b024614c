#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The header of one CAT section as the output command writes it: the command line, the
// options a later input needs to read the section back, "QUERY=" + `sectionName` and an empty
// line. Delimiters are written only when they differ from the ones written last in this run,
// and a header whose options equal the previous one's shrinks to its command line.
void WriteCatHeader(FILE* out, std::string_view sectionName);
