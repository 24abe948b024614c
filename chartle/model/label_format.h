#pragma once

#include <string>
#include <string_view>

#include "chartle/data/value_parser.h"

std::string TrimLeadingBlanks(std::string_view text);

// An axis label: the parser's text for v × valueScale without leading blanks; a number that is
// 0 at the axis's label precision (rounding noise of the steps) reads "0".
std::string NumericLabel(const ValueParser& parser, double v, double valueScale, double labelUnit);
