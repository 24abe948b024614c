#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The header of one CAT section as the output command writes it: the command line, the
// options a later input needs to read the section back, "QUERY=" + `sectionName` and an empty
// line: with the format, the fixed columns and whether a names row leads the body, beside the
// delimiters and the update options. Delimiters and the names flag are written only when they
// differ from the ones written last in this run, and a header whose options equal the previous
// one's shrinks to its command line.
void WriteCatHeader(FILE* out, std::string_view sectionName);
