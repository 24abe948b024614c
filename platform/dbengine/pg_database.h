#pragma once

#include <libpq-fe.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/data_source_database.h"
#include "platform/dbengine/pg_library.h"
#include "platform/dbengine/pg_values.h"

// The PostgreSQL backend: one libpq connection. Rows are read and added through COPY. Outside
// an explicit transaction each statement commits on its own, while added rows and keyed rows
// go in groups inside one implicit transaction, committed before a failure is reported and when
// the database closes. Within a transaction a failing statement is undone alone, as a data
// source with statement-level rollback does.
namespace dbengine::pg {

class PgRecordset;

struct ResultDeleter {
    void operator()(PGresult* result) const { Pq().PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A parameter's text; none for null.
using Parameters = std::vector<std::optional<std::string>>;

// A result column.
struct Column {
    std::string name;
    TypeOid oid = 0;
    int modifier = -1;
};

class PgDatabase : public DataSourceDatabase {
  public:
    PgDatabase(Workspace& workspace, std::string uri, PGconn* connection);
    ~PgDatabase() override;

    char IdentifierQuote() const override { return '"'; }
    void Execute(std::string_view sql, int32_t options) override;
    int64_t RecordsAffected() const override { return recordsAffected_; }
    bool RunsStatementsTogether() const override { return true; }
    bool ExecuteTogether(std::string_view statements) override;
    std::unique_ptr<Recordset> OpenRecordset(std::string_view source, int32_t type,
                                             int32_t options) override;
    TableDef GetTableDef(std::string_view name) override;
    bool StoresKeyedRows(const KeyedRows& rows) override;
    bool StoreKeyedRows(const KeyedRows& rows) override;

    // For recordsets.
    // The connection, free for a new command: a recordset still reading rows reads the rest
    // first.
    PGconn* Connection();
    // The connection as it is, for the recordset reading rows.
    PGconn* Reading() const { return connection_; }
    void StartedReading(PgRecordset* recordset) { reading_ = recordset; }
    void StoppedReading(PgRecordset* recordset) {
        if (reading_ == recordset) reading_ = nullptr;
    }
    void StartedStreaming(PgRecordset* recordset) { streaming_ = recordset; }
    void StoppedStreaming(PgRecordset* recordset) {
        if (streaming_ == recordset) streaming_ = nullptr;
    }
    // The implicit transaction begun when none is open, for rows streamed into it.
    void BeginImplicit();
    // Runs one command (parameters as $1, $2, ...); throws its failure. Within a transaction a
    // failure undoes that command alone.
    Result Run(const std::string& sql, const Parameters& parameters = {});
    // Runs a command that cannot fail but for a lost connection (reading the catalog); the
    // caller looks at the result.
    Result Send(const std::string& sql, const Parameters& parameters);
    // Before a command whose results the caller takes (rows in single-row mode, COPY): the
    // connection free and, in a transaction, the statement savepoint set. After such a command
    // failed: its results drained and its work undone.
    void BeginCommand();
    void CommandFailed();
    [[noreturn]] void Raise(const PGresult* result);
    [[noreturn]] void RaiseConnection();
    // Runs `send` so that a failure (false) leaves nothing it wrote, inside the open
    // transaction (explicit, or the implicit one it begins).
    bool AllOrNothing(const std::function<bool()>& send);
    // Commits the implicit transaction, so that what it holds stays stored.
    void EndImplicit();
    // Sends `lines` (COPY text) to a COPY ... FROM STDIN started by `command`; false when the
    // server refused them, with its failure in `failure`.
    bool CopyIn(const std::string& command, const std::string& lines, Result& failure);

    TranslateOptions Dialect() const override;
    // The name of a type, for statements that cast to it.
    std::string TypeName(TypeOid oid);
    // The columns a text's rows have, without running it.
    std::vector<Column> Describe(const std::string& sql, size_t parameters);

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
    // The statement savepoint, set before each command within a transaction.
    void Guard();
    // Runs a text of our own, with no parameters; false on failure.
    bool RunText(const char* sql);
    std::unique_ptr<Recordset> OpenText(const std::string& sql, Parameters parameters,
                                        std::string name, int32_t type, int32_t options,
                                        std::string table, std::string tableName);
    struct Bound {
        std::string text;
        Parameters values;
    };
    Bound BindQuery(const QueryDef& query);
    // The table's unique indexes and whether it has what a keyed group cannot do exactly
    // (triggers, defaults that take numbers from a sequence).
    struct KeyedTable {
        std::string quoted;
        std::vector<std::vector<std::string>> uniqueKeys;
        std::vector<std::string> counted;  // columns whose default counts
        bool triggers = false;
    };
    const KeyedTable* KeyedTableOf(const std::string& table);

    PGconn* connection_;
    PgRecordset* reading_ = nullptr;
    PgRecordset* streaming_ = nullptr;
    bool inTransaction_ = false;  // explicit
    bool implicit_ = false;       // the implicit transaction is open
    bool guarded_ = false;        // the statement savepoint is set
    int64_t recordsAffected_ = 0;
    std::map<TypeOid, std::string> typeNames_;
    std::map<std::string, KeyedTable> keyedTables_;
    std::map<std::string, std::string> keyedTemps_;  // by table and columns
};

// "?" markers outside quotes numbered $1, $2, ...
std::string NumberMarkers(std::string_view sql);

}  // namespace dbengine::pg
