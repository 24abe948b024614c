#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabrex/formats/row_values.h"

// SQL texts the import sends to a data source for one row. No value can change a statement's
// structure: texts and dates are quoted with their quote doubled, and a value for a numeric or
// boolean field is written bare only when it is a plain literal of that type (else it is quoted
// and the data source converts or rejects it). Names come from the recordset's fields and are
// quoted with the data source's identifier quote.

struct StatementShape {
    std::string table;                     // quoted table name
    std::vector<std::string> names;        // per column: the quoted field name
    std::vector<int16_t> types;            // per column: the field's type
    std::vector<std::string> sourceTypes;  // per column: the data source's name of that type
    std::vector<int32_t> keyColumns;
    bool apostropheDates = false;  // '...' rather than #...# for dates
    std::string timestampName;     // quoted; empty when no timestamp field is written
    std::string timestampValue;    // its literal
};

// [+-]digits, and [+-](digits[.digits] | .digits)[(e|E)[+-]digits].
bool IsIntegerLiteral(std::string_view text);
bool IsNumberLiteral(std::string_view text);

// `value` as a literal for a field of `type` (FormatSqlValue).
void AppendSqlValue(std::string& out, int16_t type, std::string_view value, bool isNull,
                    bool apostropheDates);

// `name` between `quote` characters, inner quotes doubled; as it stands when `quote` is blank.
std::string QuoteIdentifier(std::string_view name, char quote);

// ((k1=v1)AND(k2=v2)).
void BuildWhere(const StatementShape& shape, const RowValues& row, std::string& out);

// INSERT of the mapped columns present in the row. With a `where` text it inserts only when no
// row matches it: INSERT INTO t(...) SELECT ... WHERE NOT EXISTS (SELECT 1 FROM t WHERE ...).
void BuildInsert(const StatementShape& shape, const RowValues& row, const std::vector<char>& mapped,
                 std::string_view where, std::string& out);

// The mapped columns the row holds: those its statements write.
std::vector<char> WrittenColumns(const RowValues& row, const std::vector<char>& mapped);

// The literals of the mapped columns present in the row, separated by commas; false when there
// are none.
bool AppendValueList(const StatementShape& shape, const RowValues& row,
                     const std::vector<char>& mapped, std::string& out);

// One statement for keyed rows that write the same `written` columns and whose keys differ: each
// row updates the rows that have its key, or is inserted where none has it, as its UPDATE and
// INSERT ... WHERE NOT EXISTS would. `rows` are the rows' value lists (AppendValueList); every
// written column needs its source type.
void BuildMerge(const StatementShape& shape, const std::vector<char>& written,
                const std::vector<std::string_view>& rows, std::string& out);

// UPDATE t SET ... of the mapped columns present in the row, then " WHERE " + `where`; false
// (and nothing written) when there is nothing to set.
bool BuildUpdate(const StatementShape& shape, const RowValues& row, const std::vector<char>& mapped,
                 std::string_view where, std::string& out);
