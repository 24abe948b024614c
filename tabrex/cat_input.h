#pragma once

#include <cstdio>
#include <string>

// Reads a CAT input: an optional line count, then sections of a command line, header lines
// (the section's options), an empty line and a body, each ended by the section delimiter. Input
// sections import their body, output and sql sections run; in a secure session only input
// sections run, and only into the tables of the rename list.
void ProcessCatInput(FILE* in, const std::string& firstLine);
