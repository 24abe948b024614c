#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/querydef.h"
#include "platform/dbengine/recordset.h"
#include "platform/dbengine/tabledef.h"

namespace dbengine {

class Workspace;

// Keyed rows: each updates the row that has its key values, or is added where no row has them,
// as an UPDATE and, when it finds no row, an INSERT would. Values are texts the data source
// converts to the fields' types.
struct KeyedRows {
    std::string table;                 // as GetTableDef names it
    std::vector<std::string> columns;  // the fields written
    std::vector<int32_t> keys;         // the key fields, as indexes into `columns`
    std::vector<std::string> values;   // row after row, columns.size() a row
    std::vector<char> nulls;           // beside `values`
};

// An open database: an SQLite database file, an ODBC data source or a PostgreSQL server. SQL texts
// are in the engine's dialect (DELETE * FROM, #date# literals, [bracketed names], a leading
// PARAMETERS clause) unless pass-through (64) sends them to the data source unchanged. Closing is
// the destructor; it commits the writes grouped outside an explicit transaction.
class Database {
  public:
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The file name, or the connect string for a data source (its password left out).
    const std::string& Name() const { return name_; }
    // The connect string ("" for a database file).
    const std::string& Connect() const { return connect_; }
    // The workspace that opened the database; null once it is gone.
    Workspace* GetWorkspace() const { return workspace_; }

    // The character that quotes names in statements the data source runs itself (' ' when it
    // has none).
    virtual char IdentifierQuote() const = 0;

    // Runs one statement. Options: kFailOnError, kSeeChanges, kSqlPassThrough, or
    // kDefaultOptions.
    virtual void Execute(std::string_view sql, int32_t options = kDefaultOptions) = 0;
    // Rows changed by the last Execute.
    virtual int64_t RecordsAffected() const = 0;
    // Whether ExecuteTogether can run several statements in one text.
    virtual bool RunsStatementsTogether() const { return false; }
    // Runs statements, each ended by ";", as one pass-through text, all or nothing: false, with
    // nothing changed, when one fails or the data source cannot.
    virtual bool ExecuteTogether(std::string_view /*statements*/) { return false; }
    // Whether StoreKeyedRows stores rows of this shape (their values are not looked at) with
    // exactly the results of their statements one by one.
    virtual bool StoresKeyedRows(const KeyedRows& /*shape*/) { return false; }
    // Stores keyed rows whose keys differ, all or nothing: false, with nothing changed, when one
    // fails.
    virtual bool StoreKeyedRows(const KeyedRows& /*rows*/) { return false; }

    // Opens a table, a stored query (without parameters) or an SQL text: kOpenSnapshot with
    // kForwardOnly + kReadOnly, or kOpenDynaset with kSeeChanges, optionally + kSqlPassThrough.
    virtual std::unique_ptr<Recordset> OpenRecordset(std::string_view source,
                                                     int32_t type = kOpenDynaset,
                                                     int32_t options = 0) = 0;

    // Stored queries. Open throws item not found (3265) for a name that has none; Create
    // throws 3012 when the name is taken; names compare without regard to ASCII case.
    std::unique_ptr<QueryDef> OpenQueryDef(std::string_view name);
    std::unique_ptr<QueryDef> CreateQueryDef(std::string_view name, std::string_view sql = "");
    void DeleteQueryDef(std::string_view name);

    // The table's definition; throws item not found (3265) when there is no such table.
    // Names compare without regard to ASCII case.
    virtual TableDef GetTableDef(std::string_view name) = 0;

  protected:
    Database(Workspace& workspace, std::string name, std::string connect);

    // Storage of stored queries and the running of one, for QueryDef.
    struct StoredQuery {
        std::string name;
        std::string sql;
        std::string connect;
    };
    virtual bool LoadQuery(std::string_view name, StoredQuery& out) = 0;
    virtual void SaveQuery(const StoredQuery& query, bool create) = 0;
    virtual void RemoveQuery(std::string_view name) = 0;
    // The parameters the SQL text takes, in order.
    virtual std::vector<Parameter> ParametersOf(std::string_view sql) = 0;
    virtual std::unique_ptr<Recordset> OpenQuery(const QueryDef& query, int32_t type,
                                                 int32_t options) = 0;
    virtual void ExecuteQuery(const QueryDef& query, int32_t options) = 0;

    // For the workspace: joins or leaves its explicit transaction.
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;

    // For OpenRecordset: the rows of the stored query `name`; null when there is no such query.
    std::unique_ptr<Recordset> OpenStoredQuery(std::string_view name, int32_t type,
                                               int32_t options);

    friend class QueryDef;
    friend class Workspace;
    Workspace* workspace_;  // null once the workspace is gone
    std::string name_;
    std::string connect_;
};

}  // namespace dbengine
