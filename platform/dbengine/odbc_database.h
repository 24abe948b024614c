#pragma once

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/data_source_database.h"

// The ODBC backend: one connection through unixODBC. Outside an explicit transaction every
// statement commits on its own: a data source may void a whole transaction after one failing
// statement, so writes are never grouped here.
namespace dbengine::odbc {

// An ODBC statement handle, freed with its owner.
class Statement {
  public:
    Statement() = default;
    explicit Statement(SQLHSTMT handle) : handle_(handle) {}
    Statement(Statement&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    SQLHSTMT get() const { return handle_; }

  private:
    SQLHSTMT handle_ = nullptr;
};

// A result column with what binding a value for it needs.
struct Column {
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};

// What the driver does beyond one row per call, asked of it once per connection.
struct DriverSupport {
    // Row arrays, and SQLGetData on a row positioned within one (so long values are read whole).
    bool blockFetch = false;
    // Writes can be undone: a batch of rows that fails leaves nothing behind.
    bool transactions = false;
    // SAVEPOINT works inside a transaction; false once the data source refused it.
    bool savepoints = true;
    // One text may hold several statements that change rows.
    bool statementBatches = false;
};

// The bytes a value is sent as; SQL_NULL_DATA for a null or empty one.
void ValueBytes(const Variant& value, const Column& column, std::string& bytes, SQLLEN& length);

// Binds `lengths` (one per row: the value's length, or SQL_NULL_DATA) and `data` (the values,
// `width` bytes apart) for a column; `longest` is the longest value's length. False on failure.
bool BindParameter(SQLHSTMT statement, SQLUSMALLINT index, const Column& column, size_t longest,
                   char* data, SQLLEN width, SQLLEN* lengths);

// SQLExecDirect and SQLPrepare on a text (they take it through a non-const pointer: they get a
// copy).
SQLRETURN ExecDirect(SQLHSTMT statement, std::string_view sql);
SQLRETURN PrepareText(SQLHSTMT statement, std::string_view sql);

// How values of a column are asked of the driver.
enum class ValueKind { kInteger, kBit, kDouble, kText, kBinary };
ValueKind KindOf(const Column& column);
// The Variant forms of a fetched integer, and of fetched bytes already in `out.text`.
void IntegerValue(SQLBIGINT value, const Column& column, Variant& out);
void TextValue(int16_t fieldType, Variant& out);

// Reads column `index` (from 1) of the fetched row as the field's type; false on failure.
bool ReadValue(SQLHSTMT statement, SQLUSMALLINT index, const Column& column, int16_t fieldType,
               Variant& out, std::string& scratch);

// An index and its columns with their positions in it, as the catalog lists them.
using IndexParts = std::pair<Index, std::vector<std::pair<int, std::string>>>;

class OdbcDatabase : public DataSourceDatabase {
  public:
    OdbcDatabase(Workspace& workspace, std::string connect, SQLHENV env, SQLHDBC dbc);
    ~OdbcDatabase() override;

    char IdentifierQuote() const override { return quote_; }
    void Execute(std::string_view sql, int32_t options) override;
    int64_t RecordsAffected() const override { return recordsAffected_; }
    bool RunsStatementsTogether() const override { return support_.statementBatches; }
    bool ExecuteTogether(std::string_view statements) override;
    TableDef GetTableDef(std::string_view name) override;

    // For recordsets.
    Statement NewStatement();
    const DriverSupport& Support() const { return support_; }
    // Throws "ODBC--call failed." with the driver's messages for the handle.
    [[noreturn]] void Raise(SQLSMALLINT handleType, SQLHANDLE handle);
    // The same with messages read before a later call on the handle cleared them.
    [[noreturn]] void RaiseWith(const std::string& messages);
    static std::string Messages(SQLSMALLINT handleType, SQLHANDLE handle);
    TranslateOptions Dialect() const override;
    // Binds a value for a column of the given SQL type; `bytes` and `length` must outlive the
    // statement's execution.
    void BindValue(SQLHSTMT statement, SQLUSMALLINT index, const Variant& value,
                   const Column& column, std::string& bytes, SQLLEN& length);
    // Runs `send` so that a failure (false) leaves nothing it wrote: in a transaction of its own,
    // or in a savepoint of the open one. False without running it when the data source cannot.
    bool AllOrNothing(const std::function<bool()>& send);

  protected:
    bool LookUpTable(std::string_view name, std::string& schema, std::string& table) override;
    std::unique_ptr<Recordset> OpenRows(const std::string& sql, std::string name, int32_t type,
                                        int32_t options, std::string table,
                                        std::string tableName) override;
    std::unique_ptr<Recordset> OpenQuery(const QueryDef& query, int32_t type,
                                         int32_t options) override;
    void ExecuteQuery(const QueryDef& query, int32_t options) override;

    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;

  private:
    // Runs a statement text on a statement of its own; false when it fails.
    bool RunText(const char* sql);
    // The table's primary key, columns in key order; none when it has none.
    std::optional<Index> PrimaryKeyOf(std::string& schema, std::string& table);
    // The table's other indexes (`keyName` is the primary key's).
    std::vector<IndexParts> IndexesOf(std::string& schema, std::string& table,
                                      const std::string& keyName);
    struct Bound {
        TranslatedSql sql;
        std::vector<Variant> values;
    };
    Bound BindQuery(const QueryDef& query);
    std::unique_ptr<Recordset> OpenText(const std::string& sql, const std::vector<Variant>& values,
                                        std::string name, int32_t type, int32_t options,
                                        std::string table, std::string tableName);
    // Runs `sql` with `values` bound; reuses the compiled statement for a text seen before
    // unless `direct` (pass-through texts go to the data source exactly once, as written).
    void Run(const std::string& sql, const std::vector<Variant>& values, bool direct);

    SQLHENV env_;
    SQLHDBC dbc_;
    char quote_ = '"';
    DriverSupport support_;
    int64_t recordsAffected_ = 0;
    std::map<std::string, Statement> prepared_;
};

}  // namespace dbengine::odbc
