#pragma once

// The argument file named by the "args" option, or by the first positional argument when it
// looks like a file name; both are taken from the arguments. Null when there is none.
const char* TakeArgumentFileName();

// Reads the file's lines, one option a line, and registers them with SetArgs in place of the
// arguments read so far. Raises error 17 when the file cannot be opened.
void RegisterArgumentFile(const char* name);

// Frees every argument file read so far, for callers that parse many command lines in one
// process. Options read from them must no longer be used.
void ReleaseArgumentFiles();
