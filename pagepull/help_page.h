#pragma once

#include <string>

// The "--help" page: the command line and every option the scanner reads, as far as it may
// be shortened.
std::string PagepullHelpPage();
