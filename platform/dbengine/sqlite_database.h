#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dbengine/database.h"
#include "platform/dbengine/jet_sql.h"

// The SQLite backend: one connection to one database file.
namespace dbengine::sqlite {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// "name" with inner quotes doubled.
std::string QuoteName(std::string_view name);

// A column of the current row as a variant, read as the field's type where that helps (dates
// kept as text become dates, integers of boolean fields booleans). `out` keeps its text buffer.
void ReadColumn(sqlite3_stmt* statement, int column, int16_t fieldType, Variant& out);

// Binds a value as the field type stores it (dates as their text form, booleans as 1 and 0).
int BindValue(sqlite3_stmt* statement, int index, const Variant& value, int16_t fieldType);

// The field type of a declared column type, or of the stored value when nothing is declared.
int16_t FieldTypeOf(sqlite3_stmt* statement, int column, bool haveRow);

class SqliteDatabase : public Database {
  public:
    SqliteDatabase(Workspace& workspace, std::string fileName, sqlite3* db);
    ~SqliteDatabase() override;

    char IdentifierQuote() const override { return '"'; }
    void Execute(std::string_view sql, int32_t options) override;
    int64_t RecordsAffected() const override { return recordsAffected_; }
    std::unique_ptr<Recordset> OpenRecordset(std::string_view source, int32_t type,
                                             int32_t options) override;
    TableDef GetTableDef(std::string_view name) override;

    // For recordsets.
    sqlite3* handle() const { return db_; }
    Statement Prepare(std::string_view sql);
    // Writes outside an explicit transaction are grouped; the group is committed after a
    // while, before a failure is reported and before the database closes.
    void BeginWrite();
    void EndWrite();
    void CommitGroup();
    // Commits the group and throws the failure for the SQLite result code.
    [[noreturn]] void Raise(int rc);
    [[noreturn]] void RaiseFailure(int32_t jetNumber, std::string description);
    // The table's name as stored, or false.
    bool FindTable(std::string_view name, std::string& stored, bool& isView, bool& withoutRowid);

  protected:
    bool LoadQuery(std::string_view name, StoredQuery& out) override;
    void SaveQuery(const StoredQuery& query, bool create) override;
    void RemoveQuery(std::string_view name) override;
    std::vector<Parameter> ParametersOf(std::string_view sql) override;
    std::unique_ptr<Recordset> OpenQuery(const QueryDef& query, int32_t type,
                                         int32_t options) override;
    void ExecuteQuery(const QueryDef& query, int32_t options) override;

    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;

  private:
    // A translated SQL text with its bindings filled from the query's parameter values.
    struct Bound {
        TranslatedSql sql;
        std::vector<Variant> values;  // one per binding, converted
    };
    Bound BindQuery(const QueryDef& query);
    // Ends an open transaction by rolling it back, and plays back a journal that a failed
    // write (a full disk) left behind, so that no reader, read-only ones included, finds it.
    void RollBackAndRecover();
    void Run(const std::string& text, const std::vector<Variant>& values, int32_t options,
             bool fromCache);
    std::unique_ptr<Recordset> OpenText(std::string sql, std::vector<Variant> values,
                                        std::string name, int32_t type, int32_t options);
    void Exec(const char* sql);
    // Runs the statement cached under `key` (compiled from `sql` the first time) with `name` as
    // ?1: the statement on its first row, to be reset by the caller, or null for no row.
    sqlite3_stmt* LookUp(const std::string& key, std::string_view sql, std::string_view name);

    sqlite3* db_;
    int64_t recordsAffected_ = 0;
    bool explicit_ = false;
    bool grouped_ = false;
    int groupWrites_ = 0;
    std::chrono::steady_clock::time_point groupStart_;
    std::unordered_map<std::string, Statement> cache_;
};

}  // namespace dbengine::sqlite
