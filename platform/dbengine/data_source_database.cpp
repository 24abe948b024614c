#include "platform/dbengine/data_source_database.h"

#include <strings.h>

#include <cctype>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/engine_failure.h"

namespace dbengine {
namespace {

std::string Lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::unique_ptr<Recordset> DataSourceDatabase::OpenRecordset(std::string_view source, int32_t type,
                                                             int32_t options) {
    std::string name(source);
    if (HasOption(options, kSqlPassThrough)) return OpenRows(name, name, type, options, "", "");
    std::string schema, table;
    if (FindTable(source, schema, table)) {
        std::string quoted = QuotedTable(schema, table);
        return OpenRows("SELECT * FROM " + quoted, name, type, options, quoted, table);
    }
    if (auto stored = OpenStoredQuery(source, type, options)) return stored;
    if (IsOneName(source)) Fail(kErrTableNotFound, NotFound(name));
    TranslatedSql translated = TranslateSql(source, Dialect());
    if (!translated.parameters.empty()) {
        Fail(kErrTooFewParameters, TooFewParameters(translated.parameters.size()));
    }
    return OpenRows(translated.text, name, type, options, "", "");
}

std::string DataSourceDatabase::QuoteName(std::string_view name) const {
    const char quote = IdentifierQuote();
    if (quote == ' ') return std::string(name);
    std::string out(1, quote);
    for (char c : name) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

std::string DataSourceDatabase::QuotedTable(const std::string& schema,
                                            const std::string& table) const {
    return schema.empty() ? QuoteName(table) : QuoteName(schema) + "." + QuoteName(table);
}

bool DataSourceDatabase::FindTable(std::string_view name, std::string& schema, std::string& table) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    // A query text is no name: spare the catalog the question.
    auto startsWith = [&](std::string_view word) {
        return name.size() > word.size() &&
               strncasecmp(name.data(), word.data(), word.size()) == 0 &&
               std::isspace(static_cast<unsigned char>(name[word.size()]));
    };
    if (name.empty() || name.find_first_of("\r\n(") != std::string_view::npos ||
        startsWith("select") || startsWith("with") || startsWith("transform")) {
        return false;
    }
    return LookUpTable(name, schema, table);
}

bool DataSourceDatabase::LoadQuery(std::string_view name, StoredQuery& out) {
    auto it = queries_.find(Lowered(name));
    if (it == queries_.end()) return false;
    out = it->second;
    return true;
}

void DataSourceDatabase::SaveQuery(const StoredQuery& query, bool) {
    queries_[Lowered(query.name)] = query;
}

void DataSourceDatabase::RemoveQuery(std::string_view name) {
    queries_.erase(Lowered(name));
}

std::vector<Parameter> DataSourceDatabase::ParametersOf(std::string_view sql) {
    return TranslateSql(sql, Dialect()).parameters;
}

}  // namespace dbengine
