#pragma once

#include <cstdio>
#include <string>

// The readers installed as the ReadLine and ReadAll hooks while the body of a CAT section is
// read. Both watch for the section delimiter (Settings().sectionDelim) in the bytes they read,
// in the middle of a line and across line ends, and stop there: the section has ended.

// Starts reading a CAT input: nothing read ahead, not at a section's end.
void BeginCatInput();

// Starts a section: not at its end.
void BeginSection();

// The next line of the section without its row delimiter; false at the end of the stream and
// once the delimiter was read. A line that the delimiter cuts gives the text before it, or
// false when there is none. A line whose end could be part of the delimiter is returned only
// once the bytes after it tell; those bytes are read again by the next reader.
bool ReadSectionLine(FILE* in, char rowDelim, std::string& line);

// The rest of the section up to the delimiter (read, not returned), or up to the end of the
// stream; false at the end of the stream. Once the delimiter was read, by either reader, the
// next call only clears that mark and returns false, so skipping the rest of a section that
// was read to its end reads nothing more.
bool ReadSectionText(FILE* in, std::string& text);

// What ReadSectionText does, without keeping the text: a damaged section may be large.
void SkipSection(FILE* in);

// The default line reader for the text between sections: what the section line reader read
// ahead comes first.
bool ReadLineAhead(FILE* in, char rowDelim, std::string& line);

// Whether the delimiter of the current section has been read.
bool AtSectionEnd();
