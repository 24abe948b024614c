#pragma once

#include <string>

// The "--help" page: the commands, every option the scanner reads as far as it may be
// shortened, and the formats.
std::string GeneratedHelpPage();
void ShowGeneratedHelp();

// The version line, to standard output.
void ShowVersion();

// The help page the remaining arguments ask for, framed by line feeds, to standard output.
// An unknown format word as the topic raises 13.
void ShowHelp();
