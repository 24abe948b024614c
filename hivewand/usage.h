#pragma once

#include <cstdio>
#include <string>

// The usage text (message 2) and after it the forms of the .reg commands; ReportUsage prints
// them as a failure on standard error and returns 2, UsageText is what --help prints.
int ReportUsage();
std::string UsageText();
