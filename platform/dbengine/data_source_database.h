#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/database.h"
#include "platform/dbengine/jet_sql.h"

namespace dbengine {

// A database reached through a connect string: an ODBC data source or a PostgreSQL server. Its
// tables are found in the data source's catalog, by name or "schema.name"; its stored queries
// are kept for the session only.
class DataSourceDatabase : public Database {
  public:
    std::unique_ptr<Recordset> OpenRecordset(std::string_view source, int32_t type,
                                             int32_t options) override;

    // The form SQL texts in the engine's dialect are translated into.
    virtual TranslateOptions Dialect() const = 0;
    // A name in IdentifierQuote()s; as it is where the data source has no quote.
    std::string QuoteName(std::string_view name) const;
    std::string QuotedTable(const std::string& schema, const std::string& table) const;
    // The table `name` stands for (bracketed or not), as the catalog names it; false when there
    // is none, or when `name` is a query text.
    bool FindTable(std::string_view name, std::string& schema, std::string& table);

  protected:
    using Database::Database;

    bool LoadQuery(std::string_view name, StoredQuery& out) override;
    void SaveQuery(const StoredQuery& query, bool create) override;
    void RemoveQuery(std::string_view name) override;
    std::vector<Parameter> ParametersOf(std::string_view sql) override;

    // FindTable's question to the catalog, for a name without brackets: "schema.table" names a
    // table of that schema.
    virtual bool LookUpTable(std::string_view name, std::string& schema, std::string& table) = 0;
    // The rows of an SQL text without parameters; `table` (quoted) and `tableName` (as the
    // catalog names it) where they are a table's, else empty.
    virtual std::unique_ptr<Recordset> OpenRows(const std::string& sql, std::string name,
                                                int32_t type, int32_t options, std::string table,
                                                std::string tableName) = 0;

  private:
    std::map<std::string, StoredQuery> queries_;  // by lower-case name
};

}  // namespace dbengine
