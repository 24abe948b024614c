/*
 * Runs statements, opens recordsets and stores rows over one libpq connection, tracking which
 * recordset is using it and which transaction is open. Connection() is the gate: a recordset still
 * streaming or reading finishes before another command goes out. While a transaction is open,
 * BeginCommand sets a savepoint that CommandFailed returns to, and AllOrNothing puts a group of
 * steps under a savepoint of its own. Stored rows gather in an implicit transaction, which
 * statements, newly opened recordsets and explicit transactions first commit through EndImplicit.
 * Keyed rows travel by COPY into a temporary table and from there into their target with one
 * INSERT ... ON CONFLICT.
 */
#include "platform/dbengine/pg_database.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dbengine/backends.h"
#include "platform/dbengine/connect_text.h"
#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/pg_recordset.h"

namespace dbengine {
namespace pg {
namespace {

// libpq's messages run over several lines, the later ones indented by a tab.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The newline before an indented line has already become a space, so its tab is dropped:
        // "a\n\tb\n" gives "a b", the last space being trimmed below.
        if (c == '\t' && !out.empty() && out.back() == ' ') continue;
        out += c == '\n' || c == '\t' ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The server's message, as a driver would give it: state, severity and text, and its detail.
std::string FailureText(const PGresult* result, PGconn* connection) {
    // A null result, which libpq returns when it could not get an answer at all, has no fields;
    // the text then comes from the connection instead.
    const char* state = result ? Pq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* severity = result ? Pq().PQresultErrorField(result, PG_DIAG_SEVERITY) : nullptr;
    const char* primary =
        result ? Pq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (!primary) return OneLine(Pq().PQerrorMessage(connection));
    // HY000, the general error state, stands in when the server gave none. A missing table reads
    // like: [42P01] ERROR: relation "t" does not exist.
    std::string out = "[" + std::string(state ? state : "HY000") + "] " +
                      (severity ? std::string(severity) + ": " : "") + primary;
    if (const char* detail = Pq().PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
        out += " (" + std::string(detail) + ")";
    }
    return OneLine(out);
}

// A null result counts as failed, since PQresultStatus reports a fatal error for it. A COPY that
// has just started is not a success here either, so CopyIn checks for that status itself.
bool Succeeded(const PGresult* result) {
    const ExecStatusType status = Pq().PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

// Notices (a table that exists already, ...) are not the user's business.
void IgnoreNotice(void*, const char*) {}

}  // namespace

// Copies quoted text unchanged, so "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c
// = $2". A doubled quote inside a literal closes and at once reopens it, which leaves the state
// right without a special case.
std::string NumberMarkers(std::string_view sql) {
    std::string out;
    int next = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++next);
        } else {
            out += c;
        }
    }
    return out;
}

PgDatabase::PgDatabase(Workspace& workspace, std::string uri, PGconn* connection)
    : DataSourceDatabase(workspace, WithoutSecrets(uri), uri), connection_(connection) {
    Pq().PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
    // Dates and numbers in the forms the engine reads.
    Result set(Pq().PQexec(connection_, "SET DateStyle = ISO, MDY; SET extra_float_digits = 1"));
}

PgDatabase::~PgDatabase() {
    if (reading_) reading_->Abandon();
    if (streaming_) streaming_->EndStream();
    // Rows in the implicit transaction would be lost if the connection closed first, as the server
    // rolls back what is open. An explicit transaction still open gets no COMMIT and is undone
    // that way.
    if (implicit_) RunText("COMMIT");
    Pq().PQfinish(connection_);
}

// Each pointer is cleared before its recordset is called, so that a call from there back into
// Connection() finds nothing pending and does not start the same work again.
PGconn* PgDatabase::Connection() {
    if (streaming_) {
        PgRecordset* streaming = streaming_;
        streaming_ = nullptr;
        streaming->EndStream();
    }
    if (reading_) {
        PgRecordset* reading = reading_;
        reading_ = nullptr;
        reading->ReadRest();
    }
    return connection_;
}

void PgDatabase::Raise(const PGresult* result) {
    // A lost connection is reported as such, whatever the result holds; RaiseConnection does not
    // return.
    if (Pq().PQstatus(connection_) == CONNECTION_BAD) RaiseConnection();
    Fail(kErrOdbcCallFailed, "ODBC--call failed. " + FailureText(result, connection_));
}

void PgDatabase::RaiseConnection() {
    Fail(kErrOdbcCallFailed,
         "ODBC--call failed. [08S01] " + OneLine(Pq().PQerrorMessage(connection_)));
}

// Does not call Guard, because the texts it runs are themselves the transaction and savepoint
// commands. It does go through Connection(), so a stream or a read in progress is finished before
// them.
bool PgDatabase::RunText(const char* sql) {
    Result result(Pq().PQexec(Connection(), sql));
    return Succeeded(result.get());
}

void PgDatabase::Guard() {
    // PostgreSQL refuses SAVEPOINT outside a transaction; there a failing statement undoes itself
    // anyway.
    if (!inTransaction_ && !implicit_) return;
    // PostgreSQL keeps an older savepoint when a new one takes the same name, so without the
    // release they would pile up over a long transaction. Releasing keeps the work of the
    // statement before and only gives up the means to undo it.
    const char* text = guarded_ ? "RELEASE SAVEPOINT quartet_statement; SAVEPOINT quartet_statement"
                                : "SAVEPOINT quartet_statement";
    Result result(Pq().PQexec(Connection(), text));
    if (!Succeeded(result.get())) Raise(result.get());
    guarded_ = true;
}

void PgDatabase::BeginCommand() {
    // Guard returns early when no transaction is open, so the connection has to be freed here for
    // that case too.
    Connection();
    Guard();
}

void PgDatabase::CommandFailed() {
    // Drains what the command left, then undoes it alone.
    while (PGresult* rest = Pq().PQgetResult(connection_)) Pq().PQclear(rest);
    // ROLLBACK TO makes an aborted transaction usable again and leaves the savepoint itself in
    // place. That is why guarded_ stays true and the next Guard may release it.
    if (guarded_) RunText("ROLLBACK TO SAVEPOINT quartet_statement");
}

// Sets no savepoint and throws nothing for a refused command. The result is whatever the server
// answered, possibly a failure, and the caller must check it.
Result PgDatabase::Send(const std::string& sql, const Parameters& parameters) {
    std::vector<const char*> values;
    // The pointers lead into the strings of `parameters`, which outlive the call. A null pointer
    // is how libpq is told of an SQL null, as distinct from an empty text.
    for (const auto& value : parameters) values.push_back(value ? value->c_str() : nullptr);
    PGresult* result =
        parameters.empty()
            ? Pq().PQexec(Connection(), sql.c_str())
            : Pq().PQexecParams(Connection(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0);
    return Result(result);
}

Result PgDatabase::Run(const std::string& sql, const Parameters& parameters) {
    BeginCommand();
    Result result = Send(sql, parameters);
    if (!Succeeded(result.get())) {
        // The message and the state of the connection are taken before CommandFailed, whose
        // rollback runs another command and replaces the connection's error text.
        std::string message = "ODBC--call failed. " + FailureText(result.get(), connection_);
        const bool lost = Pq().PQstatus(connection_) == CONNECTION_BAD;
        CommandFailed();
        if (lost) RaiseConnection();
        Fail(kErrOdbcCallFailed, message);
    }
    return result;
}

// Does nothing within a transaction of either kind, so callers can ask for it before every group.
// A new transaction has no savepoint yet, hence guarded_ is reset.
void PgDatabase::BeginImplicit() {
    if (inTransaction_ || implicit_) return;
    if (!RunText("BEGIN")) RaiseConnection();
    implicit_ = true;
    guarded_ = false;
}

void PgDatabase::EndImplicit() {
    if (!implicit_) return;
    // Both flags fall before COMMIT is sent: the server ends the transaction even when the commit
    // fails, so the state is already right if Raise throws.
    implicit_ = false;
    guarded_ = false;
    Result result(Pq().PQexec(Connection(), "COMMIT"));
    if (!Succeeded(result.get())) Raise(result.get());
}

bool PgDatabase::AllOrNothing(const std::function<bool()>& send) {
    BeginImplicit();
    Connection();
    // This savepoint has a name apart from the one Guard uses, so neither replaces the other when
    // both are set in the same transaction.
    if (!RunText("SAVEPOINT quartet_rows")) RaiseConnection();
    const bool sent = send();
    if (!sent && !RunText("ROLLBACK TO SAVEPOINT quartet_rows")) RaiseConnection();
    // Needed on both paths, because ROLLBACK TO undoes the work but leaves the savepoint defined.
    // The rows of a successful `send` become permanent only when the surrounding transaction
    // commits.
    RunText("RELEASE SAVEPOINT quartet_rows");
    return sent;
}

bool PgDatabase::CopyIn(const std::string& command, const std::string& lines, Result& failure) {
    // `command` may hold statements ahead of the COPY, as StoreKeyedRows uses it. PQexec stops
    // once the server waits for data; any other status means that a statement was refused, and its
    // result goes to the caller.
    Result started(Pq().PQexec(Connection(), command.c_str()));
    if (Pq().PQresultStatus(started.get()) != PGRES_COPY_IN) {
        failure = std::move(started);
        return false;
    }
    if (Pq().PQputCopyData(connection_, lines.data(), static_cast<int>(lines.size())) != 1 ||
        Pq().PQputCopyEnd(connection_, nullptr) != 1) {
        RaiseConnection();
    }
    bool copied = true;
    // Results must be fetched until null, or libpq would still count the COPY as running and
    // refuse the next command. The first failure passes to `failure`, which then owns it; the
    // others are cleared here.
    while (PGresult* result = Pq().PQgetResult(connection_)) {
        if (!Succeeded(result) && copied) {
            failure.reset(result);
            copied = false;
        } else {
            Pq().PQclear(result);
        }
    }
    return copied;
}

TranslateOptions PgDatabase::Dialect() const {
    TranslateOptions options;
    options.target = SqlTarget::kPostgres;
    options.identifierQuote = '"';
    return options;
}

std::string PgDatabase::TypeName(TypeOid oid) {
    // Built-in types need no query. Other names are asked for once and kept by oid, including an
    // empty name when the catalog gave no row.
    if (std::string_view builtin = BuiltinTypeName(oid); !builtin.empty()) {
        return std::string(builtin);
    }
    auto it = typeNames_.find(oid);
    if (it != typeNames_.end()) return it->second;
    Result result = Send("SELECT typname FROM pg_type WHERE oid = $1", {std::to_string(oid)});
    std::string name = Succeeded(result.get()) && Pq().PQntuples(result.get()) == 1
                           ? Pq().PQgetvalue(result.get(), 0, 0)
                           : "";
    typeNames_[oid] = name;
    return name;
}

void PgDatabase::Execute(std::string_view sql, int32_t options) {
    // Commits rows added earlier, so that a failure of this statement cannot take them along.
    EndImplicit();
    std::string text(sql);
    if (!HasOption(options, kSqlPassThrough)) {
        TranslatedSql translated = TranslateSql(sql, Dialect());
        // Execute has no values to give, so a name the translation took for a parameter ends here
        // rather than at the server.
        if (!translated.parameters.empty()) {
            Fail(kErrTooFewParameters, TooFewParameters(translated.parameters.size()));
        }
        text = translated.text;
    }
    Result result = Run(text);
    const char* count = Pq().PQcmdTuples(result.get());
    // PQcmdTuples gives the count as text, "3" after an UPDATE of three rows and an empty text for
    // commands such as CREATE TABLE, which counts as 0.
    recordsAffected_ = count && *count ? std::atoll(count) : 0;
}

bool PgDatabase::ExecuteTogether(std::string_view statements) {
    EndImplicit();
    const std::string text(statements);
    if (!inTransaction_) {
        // Several statements in one text are one transaction of their own.
        Result result(Pq().PQexec(Connection(), text.c_str()));
        if (Pq().PQstatus(connection_) == CONNECTION_BAD) RaiseConnection();
        return Succeeded(result.get());
    }
    // In an open transaction the statements no longer form a unit of their own, so a savepoint
    // makes them one: false means none of them took effect.
    return AllOrNothing([&] {
        Result result(Pq().PQexec(Connection(), text.c_str()));
        return Succeeded(result.get());
    });
}

std::vector<Column> PgDatabase::Describe(const std::string& sql, size_t parameters) {
    // Parsing under the unnamed statement yields the columns without running the text, and the
    // next unnamed prepare replaces it. Parameter types are left for the server to infer.
    // BeginCommand has freed the connection, so it is used directly below.
    BeginCommand();
    Result prepared(
        Pq().PQprepare(connection_, "", sql.c_str(), static_cast<int>(parameters), nullptr));
    Result described;
    if (Succeeded(prepared.get())) described.reset(Pq().PQdescribePrepared(connection_, ""));
    const PGresult* failed = !Succeeded(prepared.get())    ? prepared.get()
                             : !Succeeded(described.get()) ? described.get()
                                                           : nullptr;
    if (failed) {
        // Built before CommandFailed, for the same reason as in Run: the rollback would overwrite
        // the connection's message.
        std::string message = "ODBC--call failed. " + FailureText(failed, connection_);
        CommandFailed();
        Fail(kErrOdbcCallFailed, message);
    }
    std::vector<Column> columns;
    for (int i = 0; i < Pq().PQnfields(described.get()); ++i) {
        columns.push_back(Column{Pq().PQfname(described.get(), i), Pq().PQftype(described.get(), i),
                                 Pq().PQfmod(described.get(), i)});
    }
    return columns;
}

bool PgDatabase::LookUpTable(std::string_view name, std::string& schema, std::string& table) {
    // "schema.table" names a table of that schema. The spelling given wins over others that
    // differ only in case, and the search path over other schemas.
    const size_t dot = name.find('.');
    // "Sales.Orders" gives schema "Sales" and table "Orders"; "Orders" alone gives an empty
    // schema, which the query takes as any schema. Only the first dot divides, so "a.b.c" looks
    // for table "b.c" in schema "a".
    const std::string wantSchema(dot == std::string_view::npos ? "" : name.substr(0, dot));
    const std::string wantTable(dot == std::string_view::npos ? name : name.substr(dot + 1));
    // True sorts first under DESC, which puts an exact spelling ahead. Schemas missing from the
    // search path have no position and get 1000, so they follow those on it, ordered by name.
    Result result = Send(
        "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND lower(c.relname) = lower($1)"
        " AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
        " AND ($2 = '' OR lower(n.nspname) = lower($2))"
        " ORDER BY c.relname = $1 AND ($2 = '' OR n.nspname = $2) DESC,"
        " coalesce(array_position(current_schemas(false), n.nspname::text), 1000), n.nspname"
        " LIMIT 1",
        {wantTable, wantSchema});
    if (!Succeeded(result.get())) Raise(result.get());
    if (Pq().PQntuples(result.get()) == 0) return false;
    schema = Pq().PQgetvalue(result.get(), 0, 0);
    table = Pq().PQgetvalue(result.get(), 0, 1);
    return true;
}

std::unique_ptr<Recordset> PgDatabase::OpenText(const std::string& sql, Parameters parameters,
                                                std::string name, int32_t type, int32_t options,
                                                std::string table, std::string tableName) {
    // A pass-through text opens read-only whatever type was asked for.
    const bool readOnly = OpensReadOnly(type, options) || HasOption(options, kSqlPassThrough);
    auto recordset =
        std::make_unique<PgRecordset>(*this, std::move(name), sql, std::move(parameters), readOnly,
                                      std::move(table), std::move(tableName));
    recordset->Open(HasOption(options, kSqlPassThrough));
    return recordset;
}

std::unique_ptr<Recordset> PgDatabase::OpenRows(const std::string& sql, std::string name,
                                                int32_t type, int32_t options, std::string table,
                                                std::string tableName) {
    return OpenText(sql, {}, std::move(name), type, options, std::move(table),
                    std::move(tableName));
}

std::unique_ptr<Recordset> PgDatabase::OpenRecordset(std::string_view source, int32_t type,
                                                     int32_t options) {
    EndImplicit();
    return DataSourceDatabase::OpenRecordset(source, type, options);
}

TableDef PgDatabase::GetTableDef(std::string_view name) {
    std::string schema, table;
    if (!FindTable(name, schema, table))
        Fail(kErrItemNotFound, "Item not found in this collection.");
    TableDef definition{table, {}};
    // Expression and partial indexes tell no rows apart by their columns.
    Result result = Send(
        "SELECT i.relname, x.indisprimary, x.indisunique AND x.indpred IS NULL"
        " AND NOT (0 = ANY(x.indkey::int2[])),"
        " (SELECT string_agg(quote_ident(a.attname), ',' ORDER BY k.n)"
        "  FROM unnest(x.indkey::int2[]) WITH ORDINALITY k(attnum, n)"
        "  JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum)"
        " FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid"
        " WHERE x.indrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n"
        "  ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2)"
        " ORDER BY x.indisprimary DESC, x.indisunique DESC, i.relname",
        {schema, table});
    if (!Succeeded(result.get())) Raise(result.get());
    for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
        Index index;
        index.name = Pq().PQgetvalue(result.get(), row, 0);
        // Booleans arrive as the texts "t" and "f".
        index.primary = Pq().PQgetvalue(result.get(), row, 1)[0] == 't';
        index.unique = index.primary || Pq().PQgetvalue(result.get(), row, 2)[0] == 't';
        // Names come quoted where they need it; a quoted name holds no bare comma.
        std::string list = Pq().PQgetvalue(result.get(), row, 3);
        // Splits the list and takes off the quoting: id,"Order ""A""" gives the fields id and
        // Order "A". Inside quotes a doubled quote adds one quote character, a single one ends the
        // quoting, and a comma is an ordinary character. An index on expressions alone has a null
        // list, read as empty text, and so gets no fields.
        size_t pos = 0;
        while (pos < list.size()) {
            std::string field;
            bool quoted = false;
            for (; pos < list.size(); ++pos) {
                const char c = list[pos];
                if (c == '"') {
                    if (quoted && pos + 1 < list.size() && list[pos + 1] == '"') {
                        field += '"';
                        ++pos;
                    } else {
                        quoted = !quoted;
                    }
                } else if (c == ',' && !quoted) {
                    break;
                } else {
                    field += c;
                }
            }
            // Steps over the comma, or past the end after the last field, which ends the outer
            // loop.
            ++pos;
            index.fields.push_back(field);
        }
        definition.indexes.push_back(std::move(index));
    }
    return definition;
}

// The catalog is read once for each name as the caller spells it, then served from the map. The
// pointer stays good while other tables are added, since std::map does not move its entries. An
// unknown table gives null and is not remembered.
const PgDatabase::KeyedTable* PgDatabase::KeyedTableOf(const std::string& table) {
    auto it = keyedTables_.find(table);
    if (it != keyedTables_.end()) return &it->second;
    std::string schema, name;
    if (!FindTable(table, schema, name)) return nullptr;
    KeyedTable found;
    found.quoted = QuotedTable(schema, name);
    for (const Index& index : GetTableDef(table).indexes) {
        if (index.unique) found.uniqueKeys.push_back(index.fields);
    }
    // Picks identity columns, generated columns and those whose default calls nextval. A column
    // without a default yields null in the last test and is not picked unless another test holds.
    Result result = Send(
        "SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
        " JOIN pg_namespace n ON n.oid = c.relnamespace"
        " LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
        " WHERE n.nspname = $1 AND c.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped"
        " AND (a.attidentity <> '' OR a.attgenerated <> ''"
        "  OR pg_get_expr(d.adbin, d.adrelid) ILIKE '%nextval%')",
        {schema, name});
    if (!Succeeded(result.get())) Raise(result.get());
    for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
        found.counted.push_back(Pq().PQgetvalue(result.get(), row, 0));
    }
    // Internal triggers, such as those that enforce foreign keys, are left out, so a foreign key
    // alone does not rule a table out.
    Result triggers = Send(
        "SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
        " JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = $1 AND c.relname = $2 AND NOT t.tgisinternal",
        {schema, name});
    if (!Succeeded(triggers.get())) Raise(triggers.get());
    found.triggers = std::string(Pq().PQgetvalue(triggers.get(), 0, 0)) != "0";
    return &keyedTables_.emplace(table, std::move(found)).first->second;
}

bool PgDatabase::StoresKeyedRows(const KeyedRows& shape) {
    const KeyedTable* table = KeyedTableOf(shape.table);
    // An insert that meets a key already there still fires insert triggers and takes the next
    // number of a sequence, which a row that only updates never does.
    if (!table || table->triggers || shape.keys.empty()) return false;
    auto same = [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) == 0;
    };
    // A counted column that the rows fill themselves draws no number from its sequence. It stands
    // in the way only when the rows leave it out.
    for (const std::string& counted : table->counted) {
        if (std::none_of(shape.columns.begin(), shape.columns.end(),
                         [&](const std::string& c) { return same(c, counted); })) {
            return false;
        }
    }
    // The keys must be exactly a unique index's columns, for the conflict to find the row.
    for (const std::vector<std::string>& unique : table->uniqueKeys) {
        // With equal sizes, finding each field of the index among the keys means the two sets
        // match. For an index on (a, b), keys {a} fail by size and keys {a, c} fail because b is
        // missing.
        if (unique.size() != shape.keys.size()) continue;
        bool all = true;
        for (const std::string& field : unique) {
            all = all && std::any_of(shape.keys.begin(), shape.keys.end(),
                                     [&](int32_t k) { return same(shape.columns[k], field); });
        }
        if (all) return true;
    }
    return false;
}

bool PgDatabase::StoreKeyedRows(const KeyedRows& rows) {
    const KeyedTable* table = KeyedTableOf(rows.table);
    if (!table) return false;
    // For columns id and name with key 0, quoting aside, these become "id,name",
    // "name=EXCLUDED.name" and "id". EXCLUDED is the row that the insert tried to add.
    std::string columns, updates, keys;
    for (size_t i = 0; i < rows.columns.size(); ++i) {
        const std::string name = QuoteName(rows.columns[i]);
        columns += (i ? "," : "") + name;
        const bool key = std::find(rows.keys.begin(), rows.keys.end(), static_cast<int32_t>(i)) !=
                         rows.keys.end();
        if (key) {
            keys += (keys.empty() ? "" : ",") + name;
        } else {
            updates += (updates.empty() ? "" : ",") + name + "=EXCLUDED." + name;
        }
    }
    // One temporary table for each shape of row, typed as the target's columns.
    const std::string shapeKey = table->quoted + "(" + columns + ")";
    auto temp = keyedTemps_.find(shapeKey);
    if (temp == keyedTemps_.end()) {
        // Entries are not removed, so size plus one is a fresh number: the first shape gets
        // quartet_keyed_1, the second quartet_keyed_2.
        temp =
            keyedTemps_.emplace(shapeKey, "quartet_keyed_" + std::to_string(keyedTemps_.size() + 1))
                .first;
    }
    const std::string& scratch = temp->second;
    std::string lines;
    const size_t width = rows.columns.size();
    // Values lie row after row in one flat list: with a width of 3, six values make two rows,
    // starting at 0 and 3.
    for (size_t at = 0; at + width <= rows.values.size(); at += width) {
        for (size_t i = 0; i < width; ++i) {
            if (i) lines += '\t';
            if (rows.nulls[at + i]) {
                // The null mark of COPY text is written raw, not through AppendCopyText, so that
                // it stays apart from a value with the same characters.
                lines += "\\N";
            } else {
                AppendCopyText(rows.values[at + i], lines);
            }
        }
        lines += '\n';
    }
    // Rows already waiting are committed first. AllOrNothing then opens a new implicit transaction
    // unless an explicit one is running, and this group stays in it until the next EndImplicit or
    // the close.
    EndImplicit();
    return AllOrNothing([&] {
        Result failure;
        // A failed group also undoes the creation of the table, while its name stays in
        // keyedTemps_. IF NOT EXISTS lets the same command create it again or reuse it.
        if (!CopyIn("CREATE TEMP TABLE IF NOT EXISTS " + scratch + " AS SELECT " + columns +
                        " FROM " + table->quoted + " WITH NO DATA; COPY " + scratch + " FROM STDIN",
                    lines, failure)) {
            return false;
        }
        // With nothing but key columns there is nothing to update, so rows already there are left
        // as they are. When there are updates, two rows of one group with the same key make the
        // server refuse the statement, and the whole group is undone. TRUNCATE empties the
        // temporary table for the next group of this shape.
        Result stored(Pq().PQexec(
            connection_,
            ("INSERT INTO " + table->quoted + "(" + columns + ") SELECT " + columns + " FROM " +
             scratch + " ON CONFLICT (" + keys + ") DO " +
             (updates.empty() ? "NOTHING" : "UPDATE SET " + updates) + "; TRUNCATE " + scratch)
                .c_str()));
        return Succeeded(stored.get());
    });
}

PgDatabase::Bound PgDatabase::BindQuery(const QueryDef& query) {
    TranslatedSql translated = TranslateSql(query.SQL(), Dialect());
    // Markers are numbered only when there are bindings, so a text without them keeps any "?" it
    // has. The values below follow in the order of the markers: the first one becomes $1.
    Bound bound{translated.bindings.empty() ? translated.text : NumberMarkers(translated.text), {}};
    for (const Variant& value : BindingValues(translated, query.Parameters())) {
        std::string text;
        if (ParameterText(value, 0, text)) {
            bound.values.emplace_back(std::move(text));
        } else {
            bound.values.emplace_back(std::nullopt);
        }
    }
    return bound;
}

std::unique_ptr<Recordset> PgDatabase::OpenQuery(const QueryDef& query, int32_t type,
                                                 int32_t options) {
    EndImplicit();
    // A pass-through query goes to the server in its own words, with neither translation nor bound
    // values.
    if (HasOption(options, kSqlPassThrough)) {
        return OpenText(query.SQL(), {}, query.Name(), type, options, "", "");
    }
    Bound bound = BindQuery(query);
    return OpenText(bound.text, std::move(bound.values), query.Name(), type, options, "", "");
}

void PgDatabase::ExecuteQuery(const QueryDef& query, int32_t options) {
    EndImplicit();
    if (HasOption(options, kSqlPassThrough)) {
        Run(query.SQL());
        return;
    }
    Bound bound = BindQuery(query);
    Result result = Run(bound.text, bound.values);
    const char* count = Pq().PQcmdTuples(result.get());
    recordsAffected_ = count && *count ? std::atoll(count) : 0;
}

void PgDatabase::BeginTransaction() {
    // PostgreSQL does not nest transactions: a BEGIN inside the implicit one would merely join it,
    // and a later rollback would then undo rows added before this call.
    EndImplicit();
    if (!RunText("BEGIN")) RaiseConnection();
    inTransaction_ = true;
    guarded_ = false;
}

void PgDatabase::CommitTransaction() {
    inTransaction_ = false;
    guarded_ = false;
    // Connection() lets an open stream end and the remaining rows be read before COMMIT goes out,
    // while the transaction they belong to is still open.
    Result result(Pq().PQexec(Connection(), "COMMIT"));
    if (!Succeeded(result.get())) Raise(result.get());
}

void PgDatabase::RollbackTransaction() {
    inTransaction_ = false;
    guarded_ = false;
    // As with the commit, a stream or read in progress finishes first; what was streamed is then
    // undone with the rest.
    Result result(Pq().PQexec(Connection(), "ROLLBACK"));
    if (!Succeeded(result.get())) Raise(result.get());
}

}  // namespace pg

std::unique_ptr<Database> OpenPostgresDatabase(Workspace& workspace, std::string_view uri,
                                               const std::optional<std::string>& user,
                                               const std::optional<std::string>& password) {
    // What the URI names wins over the options, which fill in what it leaves out: values after
    // the expanded URI would override it.
    std::vector<const char*> keys{"connect_timeout"}, values{"30"};
    // The arrays hold bare pointers, so the user, the password and `text` below must live until
    // the connection call returns.
    if (user) keys.push_back("user"), values.push_back(user->c_str());
    if (password) keys.push_back("password"), values.push_back(password->c_str());
    const std::string text(uri);
    // Stands after the user and password because later entries override earlier ones once the URI
    // is expanded. The null pair that follows marks the end of the arrays.
    keys.push_back("dbname");
    values.push_back(text.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    const std::string shown = WithoutSecrets(uri);
    std::string why;
    if (!pg::LoadLibrary(why)) {
        Fail(kErrOdbcConnectionFailed, "ODBC--connection to '" + shown + "' failed. " + why);
    }
    // The final 1 asks libpq to expand dbname as a URI or connection string instead of taking it
    // for a plain database name.
    PGconn* connection = pg::Pq().PQconnectdbParams(keys.data(), values.data(), 1);
    // Null means that libpq could not even allocate the connection, so there is no message to read
    // and nothing to free.
    if (!connection) Fail(kErrOdbcConnectionFailed, "ODBC--connection to '" + shown + "' failed.");
    if (pg::Pq().PQstatus(connection) != CONNECTION_OK) {
        // libpq may quote a part of the URI it could not read.
        std::vector<std::string> secrets = UriSecrets(uri);
        if (password) secrets.push_back(*password);
        std::string message =
            WithoutTexts(pg::OneLine(pg::Pq().PQerrorMessage(connection)), secrets);
        // A failed connection still has to be freed, and only after its message has been copied,
        // as the text belongs to it.
        pg::Pq().PQfinish(connection);
        Fail(kErrOdbcConnectionFailed, "ODBC--connection to '" + shown + "' failed. " + message);
    }
    // From here the database object owns the connection and closes it in its destructor.
    return std::make_unique<pg::PgDatabase>(workspace, text, connection);
}

}  // namespace dbengine
