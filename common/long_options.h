#pragma once

// "--help" and "--version", as every Linux tool answers them: each tool prints its help page or
// version line on standard output and ends with 0, beside its own "/help" and "/version".
enum class LongOption { None, Help, Version };

// The first of "--help" and "--version" (and "-h" when `shortHelp`) before any "--"; the
// arguments are left as they are.
LongOption FindLongOption(int argc, char** argv, bool shortHelp);

// After a page: whether everything written to standard output reached it. A full disk or a
// closed pipe fails a page as it fails any other output.
bool StandardOutputWritten();
