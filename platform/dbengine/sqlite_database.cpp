/*
 * Runs the engine's database operations on one SQLite connection: opening and creating files,
 * running SQL, describing tables, and keeping stored queries in a table of their own. Row writes
 * bracketed by BeginWrite and EndWrite gather in a shared transaction, the group, which
 * CommitGroup ends. Whole statements, saved queries and explicit transactions commit that group
 * first, and the failure paths Raise and RaiseFailure do so before they throw. Engine SQL is
 * translated before SQLite prepares it, while pass-through text goes unchanged. Statements run by
 * Execute and the catalog look-ups are kept prepared in cache_, so a look-up must be reset once
 * its row has been read.
 */
#include "platform/dbengine/sqlite_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dbengine/backends.h"
#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/sqlite_recordset.h"

namespace dbengine {
namespace sqlite {
namespace {

// How long SQLite goes on trying for a lock, 30 seconds, before a call fails as busy.
constexpr int kBusyTimeoutMs = 30000;
// A group is committed after this many writes, or sooner once kGroupTime has passed; EndWrite
// checks both.
constexpr int kGroupWrites = 20000;
constexpr auto kGroupTime = std::chrono::seconds(2);
// On reaching this many entries, Run empties the cache except for the table look-up.
constexpr size_t kCacheLimit = 64;
// SaveQuery makes this table when asked to create, and RemoveQuery drops it with its last row, so
// code that reads it must expect it to be absent.
constexpr char kQueryTable[] = "MSysQueryDefs";
// Cache keys of the catalog look-ups; they begin with a byte no SQL text holds, so that they
// never meet the SQL texts the cache is otherwise keyed by.
const std::string kTableLookupKey = "\x01table";
const std::string kQueryLookupKey = "\x01query";

// Compares without regard to case by setting bit 0x20, which is meant for words of letters only.
// Leading blanks and parentheses are skipped, and the word must end there: "(select 1" starts with
// SELECT, "SELECTED" does not.
bool StartsWithWord(std::string_view text, std::string_view word) {
    size_t i = 0;
    while (i < text.size() && std::strchr(" \t\r\n(", text[i])) ++i;
    if (text.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
        if ((text[i + k] | 0x20) != (word[k] | 0x20)) return false;
    }
    size_t end = i + word.size();
    return end == text.size() ||
           !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
}

bool OnlyBlanksAndSemicolons(const char* text) {
    for (; *text; ++text) {
        if (!std::strchr(" \t\r\n;", *text)) return false;
    }
    return true;
}

// Databases whose grouped writes must be committed when the process ends. Never destroyed:
// the exit handler and databases held by other statics may use it during static destruction.
std::vector<SqliteDatabase*>& OpenDatabases() {
    static auto* list = new std::vector<SqliteDatabase*>;
    return *list;
}

// Failures are swallowed, since an exception leaving an exit handler would terminate the process
// and keep the remaining databases from being committed.
void CommitAllAtExit() {
    for (SqliteDatabase* database : OpenDatabases()) {
        try {
            database->CommitGroup();
        } catch (...) {
        }
    }
}

// A text column of the current row; "" for null.
std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* value = sqlite3_column_text(statement, column);
    return std::string(value ? reinterpret_cast<const char*>(value) : "");
}

// Goes from the most exact source to the vaguest: the extended code, then the primary code in its
// low byte, then the wording of the message. SQLite reports many different mistakes under one
// general error code, so only the message tells a missing table from a syntax error. SQLite's own
// message is appended in parentheses in each case.
EngineFailure FailureOf(int rc, const std::string& message) {
    auto failure = [&](int32_t number, const std::string& text) {
        return EngineFailure(FailureCode(number), text + " (" + message + ")");
    };
    // A unique violation is 2067, and 2067 & 0xff = 19, the general constraint code. The first
    // switch must therefore come first, or duplicates and missing values would be reported as a
    // broken rule.
    const int primary = rc & 0xff;
    switch (rc) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_ROWID:
            return failure(kErrDuplicateKey,
                           "The changes were not made because they would create duplicate "
                           "values in the index or primary key.");
        case SQLITE_CONSTRAINT_NOTNULL:
            return failure(kErrNotNull, "A field that requires a value was left empty.");
        default:
            break;
    }
    switch (primary) {
        case SQLITE_CONSTRAINT:
            return failure(kErrValidation, "The value breaks a rule of the table.");
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return failure(kErrReadOnly, "Cannot update. Database or object is read-only.");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return failure(kErrLocked, "The database is locked by another user or process.");
        case SQLITE_NOTADB:
            return failure(kErrUnrecognizedFormat, "Unrecognized database format.");
        case SQLITE_CORRUPT:
            return failure(kErrCannotOpenDatabase, "The database is damaged.");
        case SQLITE_FULL:
            return failure(3026, "Not enough space on disk.");
        case SQLITE_MISMATCH:
            return failure(kErrTypeMismatch, "Data type mismatch.");
        default:
            break;
    }
    // rfind with position 0 tests for a prefix. "no such table: Orders" passes, and the text after
    // the colon and blank, Orders, goes into the description.
    if (message.rfind("no such table: ", 0) == 0 || message.rfind("no such view: ", 0) == 0) {
        std::string name = message.substr(message.find(": ") + 2);
        return failure(kErrTableNotFound, "The table or query '" + name + "' cannot be found.");
    }
    if (message.rfind("no such column: ", 0) == 0) {
        // A name SQLite cannot resolve counts as a parameter without a value. SQLite stops at the
        // first such name, hence the count of 1.
        return failure(kErrTooFewParameters, TooFewParameters(1));
    }
    if (message.find("syntax error") != std::string::npos ||
        message.find("incomplete input") != std::string::npos ||
        message.find("unrecognized token") != std::string::npos) {
        return failure(kErrSyntax, "Syntax error in the SQL statement.");
    }
    if (message.find("already exists") != std::string::npos) {
        return failure(3010, "The table or index already exists.");
    }
    return failure(kErrReserved, "The database engine could not run the operation.");
}

}  // namespace

// A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the quoted name early.
std::string QuoteName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

// SQLite types each value and not the column, so the stored value decides the kind and `fieldType`
// only refines it. A 5 in an integer field is kInt16, a 70000 there is kInt32, and text in a date
// field becomes a date only if ParseDate accepts it.
void ReadColumn(sqlite3_stmt* statement, int column, int16_t fieldType, Variant& out) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: {
            int64_t value = sqlite3_column_int64(statement, column);
            out.integer = value;
            if (fieldType == kTypeBoolean) {
                out.type = VariantType::kBool;
                // True is -1 in the engine's variants, whatever nonzero number is stored;
                // BindValue writes it back as 1.
                out.integer = value != 0 ? -1 : 0;
            } else if (value >= INT16_MIN && value <= INT16_MAX &&
                       (fieldType == kTypeInteger || fieldType == kTypeByte)) {
                out.type = VariantType::kInt16;
            } else if (value >= INT32_MIN && value <= INT32_MAX) {
                out.type = VariantType::kInt32;
            } else {
                out.type = VariantType::kInt64;
            }
            return;
        }
        case SQLITE_FLOAT:
            out.type = VariantType::kDouble;
            out.number = sqlite3_column_double(statement, column);
            return;
        case SQLITE_TEXT: {
            const char* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The size is asked for after the text, because sqlite3_column_text may convert the
            // value and so change its length in bytes.
            const size_t size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
            if (fieldType == kTypeDate && ParseDate(std::string_view(text, size), out.number)) {
                out.type = VariantType::kDate;
                return;
            }
            out.type = VariantType::kText;
            out.text.assign(text, size);
            return;
        }
        case SQLITE_BLOB: {
            const char* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
            out.type = VariantType::kText;
            // SQLite gives a null pointer for a blob of no bytes, and assign must not be handed
            // one.
            out.text.assign(data ? data : "",
                            static_cast<size_t>(sqlite3_column_bytes(statement, column)));
            return;
        }
        default:
            out.type = VariantType::kNull;
            return;
    }
}

// `index` counts from 1, as SQLite's parameters do. Text is bound as a blob only for the two
// binary field types; callers that know no field type pass 0 and get text.
int BindValue(sqlite3_stmt* statement, int index, const Variant& value, int16_t fieldType) {
    switch (value.type) {
        case VariantType::kEmpty:
        case VariantType::kNull:
            return sqlite3_bind_null(statement, index);
        case VariantType::kBool:
            return sqlite3_bind_int64(statement, index, value.integer != 0 ? 1 : 0);
        case VariantType::kInt16:
        case VariantType::kInt32:
        case VariantType::kInt64:
            return sqlite3_bind_int64(statement, index, value.integer);
        case VariantType::kDouble:
            return sqlite3_bind_double(statement, index, value.number);
        case VariantType::kDate: {
            // The string ends with this block, so SQLITE_TRANSIENT has SQLite take its own copy
            // before the call returns.
            std::string text = DateText(value.number);
            return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
        }
        case VariantType::kText:
            if (fieldType == kTypeBinary || fieldType == kTypeLongBinary) {
                return sqlite3_bind_blob(statement, index, value.text.data(),
                                         static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
            }
            return sqlite3_bind_text(statement, index, value.text.data(),
                                     static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
    }
    return SQLITE_OK;
}

// Only a column taken directly from a table has a declared type. For an expression such as
// count(*) the current row's value is the only hint, and `haveRow` must be true for that, since a
// statement without a row has no value to ask about.
int16_t FieldTypeOf(sqlite3_stmt* statement, int column, bool haveRow) {
    const char* declared = sqlite3_column_decltype(statement, column);
    if (declared && *declared) return TypeOfDeclaration(declared);
    if (!haveRow) return kTypeText;
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return kTypeLong;
        case SQLITE_FLOAT:
            return kTypeDouble;
        case SQLITE_BLOB:
            return kTypeLongBinary;
        default:
            return kTypeText;
    }
}

// Takes over the connection, which the destructor closes. The exit handler is registered once for
// the whole process, and being on the list is what gets this database's group committed at exit.
SqliteDatabase::SqliteDatabase(Workspace& workspace, std::string fileName, sqlite3* db)
    : Database(workspace, std::move(fileName), ""), db_(db) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(CommitAllAtExit); });
    OpenDatabases().push_back(this);
}

// The order matters: the database leaves the list before anything is torn down, pending writes are
// committed, and cached statements are finalized before the connection closes. An explicit
// transaction still open is rolled back, not committed. A failed commit is swallowed, because a
// destructor must not throw.
SqliteDatabase::~SqliteDatabase() {
    auto& list = OpenDatabases();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    try {
        CommitGroup();
    } catch (...) {
    }
    cache_.clear();
    RollBackAndRecover();
    sqlite3_close_v2(db_);
}

void SqliteDatabase::RollBackAndRecover() {
    // Autocommit being off means that a transaction is open; a ROLLBACK without one would only be
    // an error.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // SQLite plays a hot journal back when a read begins; after a failed write that is the
    // only way the journal goes before the connection closes.
    sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

// Takes exactly one statement. Blanks and semicolons may follow it, but further text fails, where
// SQLite alone would just leave it unread. A text with nothing to run compiles without an error to
// a null statement, which is why that is checked separately.
Statement SqliteDatabase::Prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, &tail);
    if (rc != SQLITE_OK) Raise(rc);
    // Owned from here on, so the statement is finalized when one of the checks below throws.
    Statement owned(statement);
    if (!statement) RaiseFailure(kErrSyntax, "The SQL statement is empty.");
    if (tail &&
        !OnlyBlanksAndSemicolons(std::string(tail, sql.data() + sql.size() - tail).c_str())) {
        RaiseFailure(kErrCharactersAfterEnd, "Characters found after end of SQL statement.");
    }
    return owned;
}

void SqliteDatabase::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Raise(rc);
}

// Opens a group unless some transaction is already running: within an explicit one the write
// simply joins it, and within a group it adds to that one. SQLite does not nest BEGIN, so starting
// another would fail.
void SqliteDatabase::BeginWrite() {
    if (explicit_ || grouped_ || !sqlite3_get_autocommit(db_)) return;
    Exec("BEGIN");
    grouped_ = true;
    groupWrites_ = 0;
    groupStart_ = std::chrono::steady_clock::now();
}

// Does nothing inside an explicit transaction, where `grouped_` stays false. The clock is read
// only at each 256th write: a group 3 seconds old with 255 writes stays open, and write 256
// commits it. Since only writes trigger this check, an idle group waits for the next CommitGroup.
void SqliteDatabase::EndWrite() {
    if (!grouped_) return;
    if (++groupWrites_ >= kGroupWrites ||
        ((groupWrites_ & 255) == 0 &&
         std::chrono::steady_clock::now() - groupStart_ >= kGroupTime)) {
        CommitGroup();
    }
}

namespace {

// A group that did not reach the file takes writes the caller took as done: the failure says
// how many.
EngineFailure WithLostWrites(const EngineFailure& failure, int writes) {
    // With no earlier writes there is nothing to add, and the failure goes on unchanged.
    if (writes == 0) return failure;
    return EngineFailure(failure.code(), failure.description() + " The " + std::to_string(writes) +
                                             " writes since the last commit were rolled back.");
}

}  // namespace

void SqliteDatabase::CommitGroup() {
    if (!grouped_) return;
    // Cleared before the commit, so that a commit that throws does not leave a finished group
    // marked as open and later calls return at once.
    grouped_ = false;
    if (sqlite3_get_autocommit(db_)) return;  // SQLite ended it itself after an error
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw WithLostWrites(FailureOf(sqlite3_extended_errcode(db_), message), groupWrites_);
    }
}

// Throws after bringing the group to an end. The failure is built first, because the COMMIT would
// replace SQLite's last error. If the 501st write breaks a unique key, the 500 before it are
// committed and only the key failure is reported.
void SqliteDatabase::Raise(int rc) {
    const int extended = sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc;
    EngineFailure failure = FailureOf(extended, sqlite3_errmsg(db_));
    // After some failures (a full disk) SQLite rolls the whole group back itself.
    const int lost = grouped_ && sqlite3_get_autocommit(db_) ? groupWrites_ : 0;
    // When SQLite has already rolled the group back, this only clears the flag, and `lost` carries
    // the number of writes into the message. If the commit itself fails, its exception is thrown
    // in place of this one.
    CommitGroup();
    throw WithLostWrites(failure, lost);
}

// The counterpart of Raise for failures the engine finds itself, where SQLite has no error to
// report: earlier grouped writes are committed before the failure goes out.
void SqliteDatabase::RaiseFailure(int32_t jetNumber, std::string description) {
    CommitGroup();
    Fail(jetNumber, std::move(description));
}

// Accepts the name bare or in square brackets and in any ASCII case; `stored` receives the
// spelling the catalog has. When nothing is found the output arguments are left as they were.
bool SqliteDatabase::FindTable(std::string_view name, std::string& stored, bool& isView,
                               bool& withoutRowid) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    sqlite3_stmt* lookup =
        LookUp(kTableLookupKey,
               "SELECT name, type, sql FROM sqlite_master WHERE type IN ('table','view') AND "
               "name = ?1 COLLATE NOCASE",
               name);
    if (!lookup) return false;
    stored = reinterpret_cast<const char*>(sqlite3_column_text(lookup, 0));
    isView =
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(lookup, 1)), "view") == 0;
    const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(lookup, 2));
    std::string upper;
    // Dropping blanks and raising letters lets one search find the clause however it was spaced:
    // ") without  rowid" becomes ")WITHOUTROWID".
    for (const char* p = sql ? sql : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') continue;
        upper += *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
    }
    withoutRowid = upper.find(")WITHOUTROWID") != std::string::npos;
    // Ends the read, which would otherwise keep its lock on the file. The column pointers end with
    // it, so this comes after the last use of `sql`.
    sqlite3_reset(lookup);
    return true;
}

// Returns the cached statement standing on its first row, or null when there is none. The caller
// must copy what it needs and then reset it; a statement that ran to its end needs no reset, as it
// no longer reads.
sqlite3_stmt* SqliteDatabase::LookUp(const std::string& key, std::string_view sql,
                                     std::string_view name) {
    Statement& lookup = cache_[key];
    // When Prepare throws, the empty entry stays in the cache, and this test makes the next call
    // try again.
    if (!lookup) lookup = Prepare(sql);
    sqlite3_reset(lookup.get());
    sqlite3_bind_text(lookup.get(), 1, name.data(), static_cast<int>(name.size()),
                      SQLITE_TRANSIENT);
    int rc = sqlite3_step(lookup.get());
    if (rc == SQLITE_DONE) return nullptr;
    if (rc != SQLITE_ROW) Raise(rc);
    return lookup.get();
}

// Runs a statement to its end outside any group and counts the changed rows. `fromCache` keeps the
// prepared statement for the next run of the same text; without it the statement is finalized on
// return. After a failure recordsAffected_ still has the count of an earlier run.
void SqliteDatabase::Run(const std::string& text, const std::vector<Variant>& values,
                         int32_t options, bool fromCache) {
    if (options == kDefaultOptions) options = 0;
    // Without fail-on-error, rows that break a key or rule are skipped, not reported.
    std::string sql = text;
    if (!(options & kFailOnError) && !(options & kSqlPassThrough)) {
        for (const char* verb : {"INSERT", "UPDATE"}) {
            if (!StartsWithWord(sql, verb)) continue;
            // Both verbs have six letters, so at + 6 is the place after either: "INSERT INTO t"
            // becomes "INSERT OR IGNORE INTO t". A statement that already names its own OR action
            // is left alone.
            size_t at = sql.find_first_not_of(" \t\r\n(");
            std::string_view rest = std::string_view(sql).substr(at + 6);
            size_t next = rest.find_first_not_of(" \t\r\n");
            if (next == std::string_view::npos || !StartsWithWord(rest.substr(next), "OR")) {
                sql.insert(at + 6, " OR IGNORE");
            }
        }
    }
    // Earlier row writes are made permanent first, so a failure of this statement cannot take them
    // along.
    CommitGroup();
    Statement local;
    sqlite3_stmt* statement = nullptr;
    if (fromCache) {
        // The key is the text after the change above, so the same statement with and without
        // fail-on-error has two entries.
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            if (cache_.size() >= kCacheLimit) {
                // The table look-up is moved out and back because FindTable uses it for each name.
                // Other entries, the stored query look-up included, are prepared again when next
                // needed.
                Statement keep = std::move(cache_[kTableLookupKey]);
                cache_.clear();
                if (keep) cache_[kTableLookupKey] = std::move(keep);
            }
            Statement prepared = Prepare(sql);
            it = cache_.emplace(sql, std::move(prepared)).first;
        }
        statement = it->second.get();
    } else {
        local = Prepare(sql);
        statement = local.get();
    }
    sqlite3_reset(statement);
    // Resetting keeps the old bindings, so without this a cached statement could run with values
    // from its previous use.
    sqlite3_clear_bindings(statement);
    if (sqlite3_column_count(statement) > 0 && sqlite3_stmt_readonly(statement) &&
        StartsWithWord(sql, "SELECT")) {
        RaiseFailure(kErrSelectNotExecutable, "Cannot execute a select query.");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        BindValue(statement, static_cast<int>(i + 1), values[i], 0);
    }
    // The difference of two totals also counts rows changed by triggers and foreign key actions,
    // and it is 0 for statements that change no rows.
    const int64_t before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // Ends the statement before the throw, because a cached one left in mid-run would keep its
        // locks.
        sqlite3_reset(statement);
        Raise(rc);
    }
    sqlite3_reset(statement);
    recordsAffected_ = sqlite3_total_changes64(db_) - before;
}

void SqliteDatabase::Execute(std::string_view sql, int32_t options) {
    CommitGroup();
    if (HasOption(options, kSqlPassThrough)) {
        Run(std::string(sql), {}, options, true);
        return;
    }
    TranslatedSql translated = TranslateSql(sql, TranslateOptions{});
    // There are no values to give here, so a declared parameter is an error at once. An undeclared
    // name shows up only when Prepare fails on it, and FailureOf then reports it the same way.
    if (!translated.parameters.empty()) {
        RaiseFailure(kErrTooFewParameters, TooFewParameters(translated.parameters.size()));
    }
    Run(translated.text, {}, options, true);
}

// Values are bound by position without a field type, so text is bound as text, never as a blob.
// The recordset receives the statement together with the SQL and the values it was made from.
std::unique_ptr<Recordset> SqliteDatabase::OpenText(std::string sql, std::vector<Variant> values,
                                                    std::string name, int32_t type,
                                                    int32_t options) {
    Statement statement = Prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) {
        BindValue(statement.get(), static_cast<int>(i + 1), values[i], 0);
    }
    const bool readOnly = OpensReadOnly(type, options);
    return std::make_unique<QueryRecordset>(*this, std::move(statement), std::move(name),
                                            std::move(sql), std::move(values), readOnly);
}

// Tries the source as a table or view, then as a stored query, and only then as SQL, so a table
// hides a stored query of the same name. A single name that matched neither is reported as a
// missing table and not as a syntax error.
std::unique_ptr<Recordset> SqliteDatabase::OpenRecordset(std::string_view source, int32_t type,
                                                         int32_t options) {
    const bool passThrough = HasOption(options, kSqlPassThrough);
    std::string name(source);
    if (!passThrough) {
        std::string stored;
        bool isView = false, withoutRowid = false;
        if (FindTable(source, stored, isView, withoutRowid)) {
            // Only a table with a rowid is opened as a TableDynaset; views and WITHOUT ROWID
            // tables go through a SELECT on their quoted name instead.
            if ((type == kOpenDynaset || type == kOpenTable) && !isView && !withoutRowid) {
                return std::make_unique<TableDynaset>(*this, stored, name);
            }
            return OpenText("SELECT * FROM " + QuoteName(stored), {}, name, type, options);
        }
        if (auto stored = OpenStoredQuery(source, type, options)) return stored;
        if (IsOneName(source)) RaiseFailure(kErrTableNotFound, NotFound(name));
        TranslatedSql translated = TranslateSql(source, TranslateOptions{});
        if (!translated.parameters.empty()) {
            RaiseFailure(kErrTooFewParameters, TooFewParameters(translated.parameters.size()));
        }
        return OpenText(translated.text, {}, name, type, options);
    }
    return OpenText(name, {}, name, type, options);
}

// Collects the table's indexes with their fields in key order, the primary key in front. A view is
// treated as not found.
TableDef SqliteDatabase::GetTableDef(std::string_view name) {
    std::string stored;
    bool isView = false, withoutRowid = false;
    if (!FindTable(name, stored, isView, withoutRowid) || isView) {
        RaiseFailure(kErrItemNotFound, "Item not found in this collection.");
    }
    TableDef table{stored, {}};
    // Indexes in the order they were made; the primary key's first.
    Statement list = Prepare(
        "SELECT l.name, l.\"unique\", l.origin FROM pragma_index_list(?1) AS l "
        "LEFT JOIN sqlite_master AS m ON m.type = 'index' AND m.name = l.name "
        "ORDER BY l.origin <> 'pk', m.rowid");
    sqlite3_bind_text(list.get(), 1, stored.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
        Index index;
        index.name = ColumnText(list.get(), 0);
        index.unique = sqlite3_column_int(list.get(), 1) != 0;
        index.primary = ColumnText(list.get(), 2) == "pk";
        table.indexes.push_back(std::move(index));
    }
    if (rc != SQLITE_DONE) Raise(rc);
    Statement columns = Prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    for (Index& index : table.indexes) {
        // The one statement serves all the indexes; SQLite refuses a new binding until the
        // statement has been reset.
        sqlite3_reset(columns.get());
        sqlite3_bind_text(columns.get(), 1, index.name.c_str(), -1, SQLITE_TRANSIENT);
        while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
            // An expression in an index has a null name, which ColumnText turns into "". One such
            // field is enough to drop the whole index below.
            index.fields.push_back(ColumnText(columns.get(), 0));
        }
        if (rc != SQLITE_DONE) Raise(rc);
    }
    // Indexes on expressions have no field names to offer.
    std::erase_if(table.indexes, [](const Index& index) {
        return std::any_of(index.fields.begin(), index.fields.end(),
                           [](const std::string& field) { return field.empty(); });
    });
    // An INTEGER PRIMARY KEY is the rowid itself and has no index of its own.
    if (table.indexes.empty() || !table.indexes.front().primary) {
        Statement keys = Prepare("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
        sqlite3_bind_text(keys.get(), 1, stored.c_str(), -1, SQLITE_TRANSIENT);
        // The name is made up here, as SQLite has none to give. The fields follow their place in
        // the key, and a table without a primary key leaves the list empty and gets no entry.
        Index primary{"PrimaryKey", true, true, {}};
        while ((rc = sqlite3_step(keys.get())) == SQLITE_ROW) {
            primary.fields.push_back(ColumnText(keys.get(), 0));
        }
        if (rc != SQLITE_DONE) Raise(rc);
        if (!primary.fields.empty()) table.indexes.insert(table.indexes.begin(), primary);
    }
    return table;
}

bool SqliteDatabase::LoadQuery(std::string_view name, StoredQuery& out) {
    bool isView = false, withoutRowid = false;
    std::string stored;
    // Without this check, preparing the look-up would fail in a file that has no stored queries,
    // instead of answering false.
    if (!FindTable(kQueryTable, stored, isView, withoutRowid)) return false;
    static const std::string sql = std::string("SELECT Name, SQL, Connect FROM ") + kQueryTable +
                                   " WHERE Name = ?1 COLLATE NOCASE";
    sqlite3_stmt* lookup = LookUp(kQueryLookupKey, sql, name);
    if (!lookup) return false;
    // The row is copied before the reset, which makes its column pointers invalid.
    out = StoredQuery{ColumnText(lookup, 0), ColumnText(lookup, 1), ColumnText(lookup, 2)};
    sqlite3_reset(lookup);
    return true;
}

// The name is the primary key and ignores case, so saving "orders" replaces a stored "Orders",
// spelling included. Without `create` the table must already be there, or Prepare fails.
void SqliteDatabase::SaveQuery(const StoredQuery& query, bool create) {
    CommitGroup();
    if (create) {
        Exec((std::string("CREATE TABLE IF NOT EXISTS ") + kQueryTable +
              "(Name TEXT PRIMARY KEY COLLATE NOCASE, SQL TEXT NOT NULL, Connect TEXT NOT NULL)")
                 .c_str());
    }
    Statement save = Prepare(std::string("INSERT OR REPLACE INTO ") + kQueryTable +
                             "(Name, SQL, Connect) VALUES (?1, ?2, ?3)");
    sqlite3_bind_text(save.get(), 1, query.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(save.get(), 2, query.sql.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(save.get(), 3, query.connect.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(save.get());
    if (rc != SQLITE_DONE) Raise(rc);
}

void SqliteDatabase::RemoveQuery(std::string_view name) {
    CommitGroup();
    Statement remove =
        Prepare(std::string("DELETE FROM ") + kQueryTable + " WHERE Name = ?1 COLLATE NOCASE");
    sqlite3_bind_text(remove.get(), 1, name.data(), static_cast<int>(name.size()),
                      SQLITE_TRANSIENT);
    int rc = sqlite3_step(remove.get());
    if (rc != SQLITE_DONE) Raise(rc);
    // The last one gone, the table goes too, leaving the file as it was; when a statement
    // still reads, it stays for next time.
    Statement left = Prepare(std::string("SELECT 1 FROM ") + kQueryTable + " LIMIT 1");
    if (sqlite3_step(left.get()) == SQLITE_DONE) {
        // The check and the cached look-up both refer to the table, so they are finalized before
        // it is dropped. LookUp prepares a new one if the table is made again.
        left.reset();
        cache_.erase(kQueryLookupKey);
        sqlite3_exec(db_, (std::string("DROP TABLE ") + kQueryTable).c_str(), nullptr, nullptr,
                     nullptr);
    }
}

// Each round adds one unresolved name to the implicit names and translates again, so a query with
// two such names needs three rounds. The statement is only compiled, never run. Any other error
// ends the search with the parameters found so far and is not raised here.
std::vector<Parameter> SqliteDatabase::ParametersOf(std::string_view sql) {
    // Names that no table has are parameters: ask SQLite which name it cannot resolve until
    // the text compiles.
    TranslateOptions options;
    for (int attempt = 0; attempt < 100; ++attempt) {
        TranslatedSql translated = TranslateSql(sql, options);
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db_, translated.text.c_str(), -1, &statement, nullptr);
        sqlite3_finalize(statement);
        // After a failed prepare the statement is null and finalizing it does nothing, so the
        // message still belongs to the prepare.
        std::string message = sqlite3_errmsg(db_);
        const std::string prefix = "no such column: ";
        // A name with a dot is a qualified column, such as t.x, and is not taken as a parameter.
        if (rc == SQLITE_OK || message.rfind(prefix, 0) != 0 ||
            message.find('.') != std::string::npos) {
            return translated.parameters;
        }
        options.implicitNames.push_back(message.substr(prefix.size()));
    }
    return TranslateSql(sql, options).parameters;
}

// Hands the translator the names of the query's parameters, so that the ones ParametersOf
// discovered are recognized again. The values are then chosen to match the translated text.
SqliteDatabase::Bound SqliteDatabase::BindQuery(const QueryDef& query) {
    TranslateOptions options;
    for (const Parameter& parameter : query.Parameters()) {
        options.implicitNames.push_back(parameter.name);
    }
    Bound bound{TranslateSql(query.SQL(), options), {}};
    try {
        bound.values = BindingValues(bound.sql, query.Parameters());
    } catch (const EngineFailure&) {
        CommitGroup();  // as RaiseFailure does
        throw;
    }
    return bound;
}

std::unique_ptr<Recordset> SqliteDatabase::OpenQuery(const QueryDef& query, int32_t type,
                                                     int32_t options) {
    if (HasOption(options, kSqlPassThrough)) {
        // Pass-through text is given to SQLite as written, and the query's parameter values are
        // not used.
        return OpenText(query.SQL(), {}, query.Name(), type, options);
    }
    Bound bound = BindQuery(query);
    return OpenText(std::move(bound.sql.text), std::move(bound.values), query.Name(), type,
                    options);
}

void SqliteDatabase::ExecuteQuery(const QueryDef& query, int32_t options) {
    if (HasOption(options, kSqlPassThrough)) {
        Run(query.SQL(), {}, options, false);
        return;
    }
    Bound bound = BindQuery(query);
    // The statement is not cached: it is prepared for this run and finalized after it.
    Run(bound.sql.text, bound.values, options, false);
}

// The group has to end first, as SQLite does not nest transactions. `explicit_` is set only after
// BEGIN succeeded, so a failure does not leave BeginWrite believing in a transaction that is not
// there.
void SqliteDatabase::BeginTransaction() {
    CommitGroup();
    Exec("BEGIN");
    explicit_ = true;
}

void SqliteDatabase::CommitTransaction() {
    explicit_ = false;
    if (sqlite3_get_autocommit(db_)) return;
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    // A commit that fails leaves nothing of the transaction behind.
    EngineFailure failure = FailureOf(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    // The failure was built beforehand, because the statements run here replace SQLite's last
    // error.
    RollBackAndRecover();
    throw failure;
}

// SQLite may have rolled back by itself after an error; ROLLBACK is then left out, since it would
// fail with no transaction active.
void SqliteDatabase::RollbackTransaction() {
    explicit_ = false;
    if (!sqlite3_get_autocommit(db_) &&
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
        EngineFailure failure = FailureOf(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        RollBackAndRecover();
        throw failure;
    }
    // No transaction is open by now, so this only makes the read that clears away a leftover
    // journal.
    RollBackAndRecover();
}

}  // namespace sqlite

namespace {

// A connection with extended result codes and a wait for other writers; fails with 3049.
sqlite3* Connect(const std::string& name, int flags, const char* verb) {
    sqlite3* db = nullptr;
    // One thread uses a connection: no locking on each call.
    int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and it holds the reason. The
        // message is copied before the handle is closed; closing a null one does nothing.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        Fail(kErrCannotOpenDatabase,
             std::string("Cannot ") + verb + " database '" + name + "' (" + message + ").");
    }
    // Makes calls return codes such as SQLITE_CONSTRAINT_UNIQUE in place of the bare
    // SQLITE_CONSTRAINT, which FailureOf needs to tell duplicates from missing values.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, sqlite::kBusyTimeoutMs);
    return db;
}

// Runs `sql`, or closes the connection and fails with `number` and `text` and SQLite's reason.
void RunOrClose(sqlite3* db, const char* sql, int32_t number, const std::string& text) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return;
    // Copied first, because the text belongs to the connection. After a failure `db` is closed and
    // must not be used; after success it still belongs to the caller.
    std::string message = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    Fail(number, text + " (" + message + ").");
}

}  // namespace

std::unique_ptr<Database> CreateSqliteDatabase(Workspace& workspace, std::string_view fileName) {
    std::string name(fileName);
    struct stat info {};
    if (name.empty()) Fail(kErrFileNotFound, "Could not find file ''.");
    // Anything at that path counts, a directory included, so an existing file is not opened as if
    // it were new.
    if (stat(name.c_str(), &info) == 0) Fail(kErrDatabaseExists, "Database already exists.");
    sqlite3* db = Connect(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "create");
    // SQLite writes a new file only with its first page: written now, the file is a database
    // even when nothing else is ever stored in it.
    RunOrClose(db, "VACUUM", kErrCannotOpenDatabase, "Cannot create database '" + name + "'");
    return std::make_unique<sqlite::SqliteDatabase>(workspace, std::move(name), db);
}

std::unique_ptr<Database> OpenSqliteDatabase(Workspace& workspace, std::string_view fileName,
                                             bool readOnly) {
    std::string name(fileName);
    struct stat info {};
    if (name.empty() || stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        Fail(kErrFileNotFound, "Could not find file '" + name + "'.");
    }
    // Only an existing SQLite file is a database: never create one, never take another file.
    char header[16] = {};
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) Fail(kErrFileNotFound, "Could not open file '" + name + "'.");
    size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // The literal has 15 characters, and its terminating NUL is the 16th byte compared, just as in
    // the file's header. An empty or shorter file fails on the count.
    if (got != sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0) {
        Fail(kErrUnrecognizedFormat, "Unrecognized database format '" + name + "'.");
    }
    sqlite3* db = Connect(name, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, "open");
    // Opening alone does not read the file; this query makes SQLite load the schema, so a file
    // with a good header but unreadable content fails here and not at first use.
    RunOrClose(db, "SELECT count(*) FROM sqlite_master", kErrUnrecognizedFormat,
               "Unrecognized database format '" + name + "'");
    return std::make_unique<sqlite::SqliteDatabase>(workspace, std::move(name), db);
}

}  // namespace dbengine
