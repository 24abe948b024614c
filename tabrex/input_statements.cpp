/*
 * Builds SQL text by appending to a caller's string, using a shape of names, types and keys, a row
 * of texts and a vector of per-column flags. The values pass through AppendSqlValue, which picks a
 * bare literal, a quoted one or null by field type, and the names are copied as the shape holds
 * them, already quoted. BuildWhere makes the key condition that BuildInsert and BuildUpdate take
 * as `where`. BuildMerge instead takes value lists made beforehand by AppendValueList, so those
 * lists and its column flags must describe the same columns in the same order.
 */
#include "tabrex/input_statements.h"

#include <algorithm>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/variant.h"
#include "tabrex/input_converters.h"

namespace {

// Compares with the ASCII range, so no locale matters and a char with a negative value is simply
// not a digit.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Doubling the quote inside the value keeps it from ending the literal early: O'Brien with an
// apostrophe becomes 'O''Brien'. An empty value gives just the two quotes.
void AppendQuoted(std::string& out, std::string_view value, char quote) {
    out += quote;
    for (char c : value) {
        if (c == quote) out += quote;
        out += c;
    }
    out += quote;
}

// The literals of the mapped columns present in the row, each after "name=" when `named`,
// separated by commas; false when there are none.
bool AppendRowValues(const StatementShape& shape, const RowValues& row,
                     const std::vector<char>& mapped, bool named, std::string& out) {
    bool first = true;
    // Columns past the end of the shorter of `row` and `mapped` are left out, so a short row is
    // accepted. AppendColumnList must be given the same limit, or names and values no longer pair
    // up.
    for (size_t i = 0; i < row.size() && i < mapped.size(); ++i) {
        if (!mapped[i]) continue;
        if (!first) out += ',';
        first = false;
        if (named) {
            out += shape.names[i];
            out += '=';
        }
        AppendSqlValue(out, shape.types[i], row.text[i], row.Null(i), shape.apostropheDates);
    }
    return !first;
}

void AppendSetList(const StatementShape& shape, const RowValues& row,
                   const std::vector<char>& mapped, std::string& out) {
    // The call does the writing. Its result only tells whether a comma is needed before the
    // timestamp field. With neither a column nor a timestamp field nothing is appended, a case
    // BuildUpdate rules out before it calls this.
    const bool first = !AppendRowValues(shape, row, mapped, true, out);
    if (!shape.timestampName.empty()) {
        if (!first) out += ',';
        out += shape.timestampName;
        out += '=';
        out += shape.timestampValue;
    }
}

// The names of the first `count` mapped columns, then the timestamp field's when `timestamp`.
void AppendColumnList(const StatementShape& shape, const std::vector<char>& mapped, size_t count,
                      bool timestamp, std::string& out) {
    bool first = true;
    for (size_t i = 0; i < count && i < mapped.size(); ++i) {
        if (!mapped[i]) continue;
        if (!first) out += ',';
        first = false;
        out += shape.names[i];
    }
    if (timestamp && !shape.timestampName.empty()) {
        if (!first) out += ',';
        out += shape.timestampName;
    }
}

// "name=s.name" for each written column that is no key, then the timestamp field's; false
// (and nothing written) when there is nothing to set.
bool AppendMergeSetList(const StatementShape& shape, const std::vector<char>& written,
                        std::string& out) {
    bool first = true;
    for (size_t i = 0; i < written.size(); ++i) {
        // Keys are left out because the ON condition has already found them equal in a matched
        // row.
        if (!written[i] || std::find(shape.keyColumns.begin(), shape.keyColumns.end(),
                                     static_cast<int32_t>(i)) != shape.keyColumns.end()) {
            continue;
        }
        // The clause opening is written together with the first assignment. When only key columns
        // are written and there is no timestamp field, the whole WHEN MATCHED clause is absent and
        // matched rows stay as they are, so BuildMerge can ignore the result.
        out += first ? " WHEN MATCHED THEN UPDATE SET " : ",";
        first = false;
        out += shape.names[i];
        out += "=s.";
        out += shape.names[i];
    }
    if (shape.timestampName.empty()) return !first;
    out += first ? " WHEN MATCHED THEN UPDATE SET " : ",";
    out += shape.timestampName;
    out += '=';
    out += shape.timestampValue;
    return true;
}

}  // namespace

bool IsIntegerLiteral(std::string_view text) {
    // A sign alone, like an empty text, leaves no digits to read and is refused here. Otherwise
    // the loop would accept "-" as an integer.
    size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return true;
}

bool IsNumberLiteral(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // `digits` counts both sides of the point, so "5." and ".5" pass while "." and "-" fail. An
    // exponent needs digits of its own: "1e5" passes, "1e" does not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}

// An empty value depends on the type: a text or memo field gets '' and stays distinct from null,
// while every other type gets null. The text branch must therefore come before the test for empty
// values.
void AppendSqlValue(std::string& out, int16_t type, std::string_view value, bool isNull,
                    bool apostropheDates) {
    using namespace dbengine;
    if (type == kTypeText || type == kTypeMemo) {
        if (isNull) {
            out += "null";
        } else {
            AppendQuoted(out, value, '\'');
        }
        return;
    }
    if (isNull || value.empty()) {
        out += "null";
        return;
    }
    double date = 0;
    switch (type) {
        case kTypeDate:
            // A '#' inside the value would end a #...# literal, so such a value goes between
            // apostrophes, as does one that ParseDate refuses. The parsed number is not used: the
            // original text is what gets written.
            if (!apostropheDates && value.find('#') == std::string_view::npos &&
                ParseDate(value, date)) {
                out += '#';
                out += value;
                out += '#';
            } else {
                AppendQuoted(out, value, '\'');
            }
            return;
        case kTypeBoolean:
            // The same rule as a value set through the recordset: True is true, true false.
            out += IntegerRuleIsTrue(value) ? "TRUE" : "FALSE";
            return;
        case kTypeByte:
        case kTypeInteger:
        case kTypeLong:
        case kTypeBigInt:
            // Only the form is tested, not the range: 300 for a byte field goes out bare. A value
            // such as "12a" leaves the switch and is quoted at the end, where types without a case
            // of their own also arrive.
            if (IsIntegerLiteral(value)) {
                out += value;
                return;
            }
            break;
        case kTypeCurrency:
        case kTypeSingle:
        case kTypeDouble:
        case kTypeDecimal:
            if (IsNumberLiteral(value)) {
                out += value;
                return;
            }
            break;
        default:
            break;
    }
    AppendQuoted(out, value, '\'');
}

std::string QuoteIdentifier(std::string_view name, char quote) {
    // A blank or NUL quote stands for no quoting. With a double quote, a"b becomes "a""b".
    if (quote == ' ' || quote == '\0') return std::string(name);
    std::string out;
    AppendQuoted(out, name, quote);
    return out;
}

void BuildWhere(const StatementShape& shape, const RowValues& row, std::string& out) {
    out += '(';
    for (size_t k = 0; k < shape.keyColumns.size(); ++k) {
        // Key columns are used as indexes without a bounds check, so the caller must see to it
        // that the row reaches as far as each key column.
        size_t column = static_cast<size_t>(shape.keyColumns[k]);
        // No blanks are needed around AND, since a parenthesis stands on either side: two keys
        // give ((a=1)AND(b='x')).
        if (k > 0) out += "AND";
        out += '(';
        out += shape.names[column];
        out += '=';
        AppendSqlValue(out, shape.types[column], row.text[column], row.Null(column),
                       shape.apostropheDates);
        out += ')';
    }
    out += ')';
}

void BuildInsert(const StatementShape& shape, const RowValues& row, const std::vector<char>& mapped,
                 std::string_view where, std::string& out) {
    out += "INSERT INTO ";
    out += shape.table;
    out += '(';
    // The row's size is the limit here because AppendValueList stops there too. With three mapped
    // columns and a row of two, both lists end after the second.
    AppendColumnList(shape, mapped, row.size(), true, out);
    // A VALUES list cannot carry a WHERE clause, so the conditional form selects the literals
    // instead. The parenthesis opened after VALUES is closed below only in the unconditional form.
    out += where.empty() ? ") VALUES (" : ") SELECT ";
    const bool values = AppendValueList(shape, row, mapped, out);
    // The timestamp value comes last, matching the place AppendColumnList gives its name.
    if (!shape.timestampName.empty()) {
        if (values) out += ',';
        out += shape.timestampValue;
    }
    if (where.empty()) {
        out += ')';
        return;
    }
    out += " WHERE NOT EXISTS (SELECT 1 FROM ";
    out += shape.table;
    out += " WHERE ";
    out += where;
    out += ')';
}

bool BuildUpdate(const StatementShape& shape, const RowValues& row, const std::vector<char>& mapped,
                 std::string_view where, std::string& out) {
    // Settled before the first append, so a false result leaves `out` untouched and the SET list
    // is never empty. A timestamp field alone is enough to make an update.
    bool anything = !shape.timestampName.empty();
    for (size_t i = 0; i < row.size() && i < mapped.size() && !anything; ++i) anything = mapped[i];
    if (!anything) return false;
    out += "UPDATE ";
    out += shape.table;
    out += " SET ";
    AppendSetList(shape, row, mapped, out);
    out += " WHERE ";
    out += where;
    return true;
}

std::vector<char> WrittenColumns(const RowValues& row, const std::vector<char>& mapped) {
    // The length is cut to the shorter of the two, so mapped flags {1,0,1} with a row of two
    // columns give {1,0}. BuildMerge can then go by the flags alone, without seeing a row.
    std::vector<char> written(std::min(row.size(), mapped.size()));
    for (size_t i = 0; i < written.size(); ++i) written[i] = mapped[i];
    return written;
}

bool AppendValueList(const StatementShape& shape, const RowValues& row,
                     const std::vector<char>& mapped, std::string& out) {
    return AppendRowValues(shape, row, mapped, false, out);
}

// For key id and column name, two rows give: MERGE INTO t AS d USING (SELECT CAST(v.id AS ...) AS
// id,CAST(v.name AS ...) AS name FROM (VALUES (1,'a'),(2,'b')) AS v(id,name)) AS s ON (d.id=s.id),
// followed by the matched and unmatched branches. Key columns have to be among the written ones,
// since s holds no others.
void BuildMerge(const StatementShape& shape, const std::vector<char>& written,
                const std::vector<std::string_view>& rows, std::string& out) {
    out += "MERGE INTO ";
    out += shape.table;
    // Each value as its field's own type, as a single statement's would be taken.
    out += " AS d USING (SELECT ";
    bool first = true;
    for (size_t i = 0; i < written.size(); ++i) {
        if (!written[i]) continue;
        if (!first) out += ',';
        first = false;
        out +=
            "CAST(v." + shape.names[i] + " AS " + shape.sourceTypes[i] + ") AS " + shape.names[i];
    }
    out += " FROM (VALUES ";
    // The lists are copied as they stand and matched to the names in v(...) by position alone. A
    // list made with other flags would put values under the wrong names or have the wrong number
    // of them.
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) out += ',';
        out += '(';
        out += rows[r];
        out += ')';
    }
    out += ") AS v(";
    AppendColumnList(shape, written, written.size(), false, out);
    out += ')';
    out += ") AS s ON (";
    for (size_t k = 0; k < shape.keyColumns.size(); ++k) {
        // Both sides carry their alias because the target and the source have columns of the same
        // name.
        const std::string& name = shape.names[static_cast<size_t>(shape.keyColumns[k])];
        if (k > 0) out += " AND ";
        out += "d." + name + "=s." + name;
    }
    out += ')';
    AppendMergeSetList(shape, written, out);
    out += " WHEN NOT MATCHED THEN INSERT (";
    AppendColumnList(shape, written, written.size(), true, out);
    out += ") VALUES (";
    first = true;
    // The values come from s, so an inserted row gets the converted values, in the order of the
    // column list just written. The timestamp is no column of s and is added as its literal.
    for (size_t i = 0; i < written.size(); ++i) {
        if (!written[i]) continue;
        if (!first) out += ',';
        first = false;
        out += "s." + shape.names[i];
    }
    if (!shape.timestampName.empty()) {
        if (!first) out += ',';
        out += shape.timestampValue;
    }
    // Some data sources want a MERGE ended.
    out += ");";
}
