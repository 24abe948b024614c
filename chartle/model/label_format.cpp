/*
 * Builds axis label text: numbers below one label unit become "0", other values go through the
 * parser and lose leading blanks.
 */
#include "chartle/model/label_format.h"

#include <cmath>

std::string TrimLeadingBlanks(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string NumericLabel(const ValueParser& parser, double v, double valueScale, double labelUnit) {
    // Compares v before scaling, because labelUnit is in axis values.
    if (parser.Kind() == ParserKind::Numeric && labelUnit > 0 && std::trunc(v / labelUnit) == 0) {
        return "0";
    }
    return TrimLeadingBlanks(parser.Format(v * valueScale));
}
