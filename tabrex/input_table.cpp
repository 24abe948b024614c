/*
 * Builds a CREATE TABLE statement by guessing each column's type from sample rows. For every named
 * column, KindOf classifies each value present and Widest folds the results into one kind, which
 * TypeName turns into SQL. Values of 1, 3000000000 and 2.5 give DOUBLE PRECISION; a date among
 * them gives TEXT.
 */
#include "tabrex/input_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/dbengine/variant.h"
#include "tabrex/input_statements.h"

namespace {

// From narrow to wide; a column takes the widest kind its values need.
enum class Kind { kNone, kInteger, kBigInt, kDouble, kDate, kText };

std::string_view Trimmed(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

Kind KindOf(std::string_view text) {
    text = Trimmed(text);
    // Integers are tested first because every integer literal also passes IsNumberLiteral.
    if (IsIntegerLiteral(text)) {
        // strtoll needs a terminated string, which a view does not promise.
        const std::string digits(text);
        errno = 0;
        const long long value = std::strtoll(digits.c_str(), nullptr, 10);
        // An integer beyond 64 bits becomes text, as a double would lose digits.
        if (errno == ERANGE) return Kind::kText;
        return value >= INT32_MIN && value <= INT32_MAX ? Kind::kInteger : Kind::kBigInt;
    }
    if (IsNumberLiteral(text)) return Kind::kDouble;
    double date = 0;
    if (dbengine::ParseDate(text, date)) return Kind::kDate;
    return Kind::kText;
}

// kNone is the neutral start: joined with another kind it gives that kind. The number comparison
// relies on the declaration order of Kind.
Kind Widest(Kind a, Kind b) {
    if (a == Kind::kNone) return b;
    if (b == Kind::kNone || a == b) return a;
    // Numbers widen into one another; a date beside a number is text.
    if (a <= Kind::kDouble && b <= Kind::kDouble) return std::max(a, b);
    return Kind::kText;
}

const char* TypeName(Kind kind) {
    switch (kind) {
        case Kind::kInteger:
            return "INTEGER";
        case Kind::kBigInt:
            return "BIGINT";
        case Kind::kDouble:
            return "DOUBLE PRECISION";
        case Kind::kDate:
            return "TIMESTAMP";
        // kText and kNone both end here.
        default:
            return "TEXT";
    }
}

}  // namespace

std::string CreateTableText(std::string_view table, const RowValues& names,
                            const std::vector<RowValues>& rows, char quote) {
    std::string sql = "CREATE TABLE " + QuoteIdentifier(table, quote) + " (";
    bool first = true;
    for (size_t column = 0; column < names.size(); ++column) {
        if (names.text[column].empty()) continue;
        Kind kind = Kind::kNone;
        for (const RowValues& row : rows) {
            // Missing, null and empty values say nothing about the type, so they leave the kind as
            // it is.
            if (column >= row.size() || row.Null(column) || row.text[column].empty()) continue;
            kind = Widest(kind, KindOf(row.text[column]));
        }
        if (!first) sql += ", ";
        first = false;
        sql += QuoteIdentifier(names.text[column], quote) + " " + TypeName(kind);
    }
    return sql + ")";
}
