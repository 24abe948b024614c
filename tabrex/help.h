#pragma once

// The version line, to standard output.
void ShowVersion();

// The help page the remaining arguments ask for, framed by line feeds, to standard output.
// An unknown format word as the topic raises 13.
void ShowHelp();
