#pragma once

#include <string>

// The "--help" page: every option the scanner reads, as far as it may be shortened, and the
// formats chartle writes.
std::string ChartleHelpPage();
