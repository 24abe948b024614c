#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/querydef.h"
#include "platform/dbengine/variant.h"

// The engine's SQL dialect turned into what SQLite or an ODBC driver reads: DELETE * FROM
// becomes DELETE FROM, #date# literals become date texts ('2026-12-22 10:30:00') or ODBC
// {ts '...'} escapes, [bracketed names] become the driver's quoted names (SQLite reads them
// as they are), and a leading PARAMETERS clause is
// dropped, its names becoming "?" markers. Everything else passes unchanged: this is not a
// general translator.
namespace dbengine {

enum class SqlTarget { kSqlite, kOdbc, kPostgres };

// What a "?" marker in the translated text stands for: a parameter, or a literal taken out of
// the text so that statements differing only in their literals share one compiled form.
struct Binding {
    int parameter = -1;  // index into TranslatedSql::parameters, or -1 for `literal`
    Variant literal;
};

struct TranslatedSql {
    std::string text;
    std::vector<Parameter> parameters;  // declared ones first, then `implicitNames`
    std::vector<Binding> bindings;      // one per "?" marker, in order
};

struct TranslateOptions {
    SqlTarget target = SqlTarget::kSqlite;
    char identifierQuote = '"';  // ODBC: the driver's quote character (' ' for none)
    bool extractLiterals = false;
    // Names used as parameters besides the declared ones (type text).
    std::vector<std::string> implicitNames;
};

// Throws a syntax failure (3075) for a PARAMETERS clause it cannot read.
TranslatedSql TranslateSql(std::string_view sql, const TranslateOptions& options);

// The values for the translated text's "?" markers, in order: each parameter's value from
// `given` (names compare without regard to ASCII case) converted to its type, and the literals
// taken out of the text. Throws 3061 when parameters have no value, 3421 when one does not
// convert.
std::vector<Variant> BindingValues(const TranslatedSql& sql, const std::vector<Parameter>& given);

// The description of the failure for parameters left without a value (3061).
std::string TooFewParameters(size_t expected);

// Whether `source` is one word or one bracketed name, not a statement: a table or query name
// that nothing has fails as not found (3078), with NotFound's description, rather than as SQL.
bool IsOneName(std::string_view source);
std::string NotFound(std::string_view name);

// The field type a declared type name stands for ("Text", "Long", "DateTime", "INTEGER",
// "VARCHAR(20)", ...); kTypeText when unknown.
int16_t TypeOfDeclaration(std::string_view declared);

}  // namespace dbengine
