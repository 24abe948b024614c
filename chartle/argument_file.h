#pragma once

#include "chartle/option_parser.h"

// Ends a pass of ParseChartOptions: the file named by the "args" option (or by the first
// positional argument) supplies one option a line, and the options are read again from it.
// Raises error 17 when the file cannot be opened.
ParseOutcome ReadArgumentFile(ChartOptions& options);

// Frees every argument file read so far, for callers that parse many command lines in one
// process. Options read from them must no longer be used.
void ReleaseArgumentFiles();
