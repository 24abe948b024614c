/*
 * Runs SQL on one ODBC connection and turns what the driver gives back into Variants. Engine SQL
 * goes through TranslateSql and gets its "?" values bound, while pass-through text reaches the
 * driver unchanged; Run then executes it and keeps a row count, or OpenText hands the executed
 * statement to an OdbcRecordset. Catalog calls find tables and build a TableDef from key and index
 * rows. The constructor asks the driver what it supports, and AllOrNothing and ExecuteTogether act
 * on the answers. Whether a transaction is open is read back from the connection's autocommit
 * attribute, which BeginTransaction, EndTransaction and AllOrNothing switch.
 */
#include "platform/dbengine/odbc_database.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "platform/dbengine/backends.h"
#include "platform/dbengine/connect_text.h"
#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/odbc_recordset.h"

namespace dbengine {
namespace odbc {
namespace {

// Run empties the whole cache at this size instead of dropping one entry: with 32 texts held, a
// 33rd distinct one leaves just itself.
constexpr size_t kPreparedLimit = 32;
// A threshold for reading another record, not a cap on the text: at 999 bytes one more message is
// still added whole.
constexpr size_t kMessageLimit = 1000;

// The driver manager's and the driver's messages for the handle.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    // Another ODBC call on the same handle discards its diagnostics, so this has to run before any
    // cleanup that uses the handle.
    std::string out;
    // ODBC numbers diagnostic records from 1; at most nine are read.
    for (SQLSMALLINT record = 1; record < 10 && out.size() < kMessageLimit; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        // A message longer than the buffer still counts as success and arrives cut off but
        // terminated. SQL_NO_DATA after the last record ends the loop.
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, message,
                                         sizeof message, &length))) {
            break;
        }
        if (!out.empty()) out += ' ';
        out += "[" + std::string(reinterpret_cast<char*>(state)) + "] " +
               std::string(reinterpret_cast<char*>(message));
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // A driver's message of several lines (psqlODBC's DETAIL) stays on the message's line.
    std::string line;
    // A run of line breaks becomes one space, because a break is skipped when the line already
    // ends in a space: "a\r\nb" gives "a b".
    for (char c : out) {
        if (c != '\n' && c != '\r') {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    return line;
}

// The result has the same length as the input, so a position found in it is valid in the original
// too; SourceName depends on that. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string Lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The data source a connect string names, for messages: never the whole string, which may
// hold a password.
std::string SourceName(std::string_view connect) {
    // The keys are looked for in the lowered copy but the value is cut from `connect`, which keeps
    // its spelling: "UID=u;DSN=Sales;PWD=p" gives "Sales". A dsn= wins over a driver= wherever the
    // two stand.
    const std::string lower = Lowered(connect);
    for (const char* key : {"dsn=", "driver="}) {
        size_t at = lower.find(key);
        // A key counts at the very start or right after ';'. In "FILEDSN=x;DSN=y" the match inside
        // FILEDSN is passed over and the search goes on to the second one.
        while (at != std::string::npos && at > 0 && lower[at - 1] != ';') {
            at = lower.find(key, at + 1);
        }
        if (at == std::string::npos) continue;
        size_t start = at + std::string_view(key).size();
        size_t end = connect.find(';', start);
        return WithoutSecrets(
            connect.substr(start, end == std::string_view::npos ? end : end - start));
    }
    // With neither key present the name is empty, and the connection messages show ''.
    return "";
}

// Makes up a column description from the value itself, for "?" markers in free SQL where no table
// column is known. Run and OpenText pass it to BindValue.
Column ColumnForValue(const Variant& value) {
    Column column;
    switch (value.type) {
        case VariantType::kInt16:
        case VariantType::kInt32:
        case VariantType::kInt64:
            column.sqlType = SQL_BIGINT;
            column.size = 20;
            break;
        // Matches the "1" or "0" that ValueBytes writes for a Bool.
        case VariantType::kBool:
            column.sqlType = SQL_SMALLINT;
            column.size = 5;
            break;
        case VariantType::kDouble:
            column.sqlType = SQL_DOUBLE;
            column.size = 15;
            break;
        case VariantType::kDate:
            column.sqlType = SQL_TYPE_TIMESTAMP;
            // The length of a full date text such as "2026-12-22 10:30:00", which ValueBytes sends
            // for this type.
            column.size = 19;
            break;
        default:
            column.sqlType = SQL_VARCHAR;
            // At least 1, since drivers may refuse a character parameter of size 0. Nulls come
            // through here as well.
            column.size = std::max<size_t>(1, value.text.size());
            break;
    }
    return column;
}

// Commits or rolls back, and goes back to committing each statement on its own either way.
void EndTransaction(SQLHDBC dbc, SQLSMALLINT completion) {
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, completion);
    // The messages are fetched before autocommit is switched back, because that call on the same
    // handle would replace them. Failing comes last, so the connection has left transaction mode
    // by then.
    std::string message = SQL_SUCCEEDED(rc) ? "" : Diagnostics(SQL_HANDLE_DBC, dbc);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (!SQL_SUCCEEDED(rc)) Fail(kErrOdbcCallFailed, "ODBC--call failed. " + message);
}

}  // namespace

// Frees the statement held so far, then takes over the other's and empties it, so that one object
// alone frees each handle. Without the self check, assigning an object to itself would free its
// handle and then lose it.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (handle_) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

// Freeing the handle also closes an open cursor and drops its bindings. It must happen while the
// connection still exists; see ~OdbcDatabase.
Statement::~Statement() {
    if (handle_) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

// The copy supplies the non-const pointer ODBC asks for, and the explicit length means the text
// needs no terminator. The result code goes back unchecked, so the caller decides what counts as
// failure.
SQLRETURN ExecDirect(SQLHSTMT statement, std::string_view sql) {
    std::string text(sql);
    return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()),
                         static_cast<SQLINTEGER>(text.size()));
}

// Like ExecDirect, but the statement is compiled and not run. The copied text may go once
// SQLPrepare returns.
SQLRETURN PrepareText(SQLHSTMT statement, std::string_view sql) {
    std::string text(sql);
    return SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(text.data()),
                      static_cast<SQLINTEGER>(text.size()));
}

namespace {

// Drivers that cannot give a 64-bit integer (the MDBTools driver) give its digits.
bool ReadIntegerAsText(SQLHSTMT statement, SQLUSMALLINT index, SQLBIGINT& value,
                       SQLLEN& indicator) {
    // Room for the longest 64-bit integer, 20 characters with its sign, and the terminator.
    char digits[32] = {};
    if (!SQL_SUCCEEDED(
            SQLGetData(statement, index, SQL_C_CHAR, digits, sizeof digits, &indicator))) {
        return false;
    }
    // Null is a successful read: `value` stays as it was and the caller must look at the
    // indicator.
    if (indicator == SQL_NULL_DATA) return true;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    value = std::strtoll(digits, &end, 10);
    // The whole text must be one number in range: "12.0" stops at the '.', and empty text consumes
    // nothing, so both are refused.
    return end != digits && *end == '\0' && errno == 0;
}

}  // namespace

// Decides which C type a column is fetched as. Types not listed, among them decimals, dates and
// characters, are read as text; TextValue may then turn that text into a date.
ValueKind KindOf(const Column& column) {
    switch (column.sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return ValueKind::kInteger;
        case SQL_BIT:
            return ValueKind::kBit;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ValueKind::kDouble;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return ValueKind::kBinary;
        default:
            return ValueKind::kText;
    }
}

// Picks the variant type from both the value and the column. 5 becomes kInt16 from a SQL_SMALLINT
// column but kInt32 from SQL_INTEGER or SQL_BIGINT, and 3000000000 becomes kInt64. Null must be
// handled before the call.
void IntegerValue(SQLBIGINT value, const Column& column, Variant& out) {
    out.integer = value;
    if (value >= INT16_MIN && value <= INT16_MAX && column.sqlType != SQL_INTEGER &&
        column.sqlType != SQL_BIGINT) {
        out.type = VariantType::kInt16;
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        out.type = VariantType::kInt32;
    } else {
        out.type = VariantType::kInt64;
    }
}

// Expects out.text to be filled already. A date field whose text ParseDate cannot read stays text
// instead of failing the read.
void TextValue(int16_t fieldType, Variant& out) {
    out.type = VariantType::kText;
    double date = 0;
    if (fieldType == kTypeDate && ParseDate(out.text, date)) {
        out.type = VariantType::kDate;
        out.number = date;
    }
}

// Reads one column of the statement's current row, with `index` counted from 1 as ODBC does. False
// means a driver call failed; null is a success with type kNull. `scratch` belongs to the caller
// so that its memory can be reused from value to value.
bool ReadValue(SQLHSTMT statement, SQLUSMALLINT index, const Column& column, int16_t fieldType,
               Variant& out, std::string& scratch) {
    SQLLEN indicator = 0;
    const ValueKind kind = KindOf(column);
    if (kind == ValueKind::kInteger) {
        SQLBIGINT value = 0;
        // The second attempt writes `indicator` again, so the null test below holds for whichever
        // read succeeded.
        if (!SQL_SUCCEEDED(SQLGetData(statement, index, SQL_C_SBIGINT, &value, 0, &indicator)) &&
            !ReadIntegerAsText(statement, index, value, indicator)) {
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            out.type = VariantType::kNull;
        } else {
            IntegerValue(value, column, out);
        }
        return true;
    }
    if (kind == ValueKind::kBit) {
        SQLCHAR value = 0;
        if (!SQL_SUCCEEDED(SQLGetData(statement, index, SQL_C_BIT, &value, 0, &indicator))) {
            return false;
        }
        out = indicator == SQL_NULL_DATA ? Variant::Null() : Variant::Bool(value != 0);
        return true;
    }
    if (kind == ValueKind::kDouble) {
        double value = 0;
        if (!SQL_SUCCEEDED(SQLGetData(statement, index, SQL_C_DOUBLE, &value, 0, &indicator))) {
            return false;
        }
        out.type = indicator == SQL_NULL_DATA ? VariantType::kNull : VariantType::kDouble;
        out.number = value;
        return true;
    }
    // Everything else as bytes, in pieces as long as the driver has more.
    const bool binary = kind == ValueKind::kBinary;
    const SQLSMALLINT cType = binary ? SQL_C_BINARY : SQL_C_CHAR;
    // Resized on entry, so what the caller left in the buffer does not matter.
    scratch.resize(4096);
    out.text.clear();
    // Each SQLGetData call continues where the last one stopped. A text of 5000 bytes gives 4095
    // with SQL_SUCCESS_WITH_INFO, then the remaining 905 with SQL_SUCCESS, which ends the loop.
    for (;;) {
        SQLRETURN rc = SQLGetData(statement, index, cType, scratch.data(),
                                  static_cast<SQLLEN>(scratch.size()), &indicator);
        // The value was already read to its end by the previous piece.
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) return false;
        if (indicator == SQL_NULL_DATA) {
            out.type = VariantType::kNull;
            return true;
        }
        // Character pieces end in a terminator that is not part of the value; binary pieces use
        // the full buffer.
        const size_t room = binary ? scratch.size() : scratch.size() - 1;
        // The indicator tells what was left before this call, not what was delivered, so it is cut
        // to the room. SQL_NO_TOTAL is negative and is tested before the cast to an unsigned type.
        const size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room
                               ? room
                               : static_cast<size_t>(indicator);
        out.text.append(scratch.data(), got);
        if (rc == SQL_SUCCESS) break;
    }
    // Binary values take this way too and come out as kText holding the raw bytes.
    TextValue(fieldType, out);
    return true;
}

// Takes ownership of both handles, with `dbc` already connected; the destructor releases them.
// What the driver reports here decides which faster or safer paths are tried later.
OdbcDatabase::OdbcDatabase(Workspace& workspace, std::string connect, SQLHENV env, SQLHDBC dbc)
    : DataSourceDatabase(workspace, WithoutSecrets(connect), connect), env_(env), dbc_(dbc) {
    SQLCHAR quote[8] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length))) {
        // ODBC drivers report a blank when they have no identifier quoting; an empty answer is
        // treated alike, as the ' ' that TranslateOptions takes for none.
        quote_ = quote[0] ? static_cast<char>(quote[0]) : ' ';
    }
    SQLUINTEGER getData = 0;
    SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    if (SQL_SUCCEEDED(
            SQLGetInfo(dbc_, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr)) &&
        SQL_SUCCEEDED(SQLGetFunctions(dbc_, SQL_API_ODBC3_ALL_FUNCTIONS, functions))) {
        // All three are needed to read an overlong value again from inside a block: SQLSetPos to
        // go to its row, and SQLGetData allowed on block cursors and on bound columns.
        support_.blockFetch = (getData & SQL_GD_BLOCK) && (getData & SQL_GD_BOUND) &&
                              SQL_FUNC_EXISTS(functions, SQL_API_SQLSETPOS);
    }
    // Preset to "none", so a driver that does not answer counts as having no transactions. The
    // batch flags below start at 0 for the same reason.
    SQLUSMALLINT transactions = SQL_TC_NONE;
    SQLGetInfo(dbc_, SQL_TXN_CAPABLE, &transactions, sizeof transactions, nullptr);
    support_.transactions = transactions != SQL_TC_NONE;
    SQLUINTEGER batches = 0;
    SQLGetInfo(dbc_, SQL_BATCH_SUPPORT, &batches, sizeof batches, nullptr);
    support_.statementBatches = (batches & SQL_BS_ROW_COUNT_EXPLICIT) != 0;
}

OdbcDatabase::~OdbcDatabase() {
    // Disconnecting frees the connection's statements, so the cached ones must go first or their
    // destructors would free handles that no longer exist.
    prepared_.clear();
    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    SQLGetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
    // ODBC refuses to disconnect while a transaction is open. Work not committed by now is rolled
    // back.
    if (autocommit == SQL_AUTOCOMMIT_OFF) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Does not return: Fail throws, and callers such as NewStatement carry no code for going on
// afterwards.
void OdbcDatabase::Raise(SQLSMALLINT handleType, SQLHANDLE handle) {
    RaiseWith(Diagnostics(handleType, handle));
}

void OdbcDatabase::RaiseWith(const std::string& messages) {
    Fail(kErrOdbcCallFailed, "ODBC--call failed. " + messages);
}

// Together with RaiseWith this is Raise in two steps, which lets a caller save the messages, make
// further calls on the handle, and raise afterwards.
std::string OdbcDatabase::Messages(SQLSMALLINT handleType, SQLHANDLE handle) {
    return Diagnostics(handleType, handle);
}

Statement OdbcDatabase::NewStatement() {
    SQLHSTMT handle = nullptr;
    // No statement exists yet when this fails, so the messages are on the connection handle.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &handle))) {
        Raise(SQL_HANDLE_DBC, dbc_);
    }
    return Statement(handle);
}

// extractLiterals stays false, so literals remain in the text and the "?" markers come from
// parameters.
TranslateOptions OdbcDatabase::Dialect() const {
    TranslateOptions options;
    options.target = SqlTarget::kOdbc;
    options.identifierQuote = quote_;
    return options;
}

// Makes the text sent for a parameter. A value for which IsNullOrEmpty holds goes as SQL NULL,
// marked by the length alone.
void ValueBytes(const Variant& value, const Column& column, std::string& bytes, SQLLEN& length) {
    if (value.IsNullOrEmpty()) {
        length = SQL_NULL_DATA;
        bytes.clear();
        return;
    }
    // Values go as text; the driver converts them to the column's type.
    if (value.type == VariantType::kBool) {
        bytes = value.integer != 0 ? "1" : "0";
    } else if (value.type == VariantType::kDate) {
        bytes = DateText(value.number);
        // A date without a time has 10 characters. "2026-12-22" becomes "2026-12-22 00:00:00"
        // unless the column is itself a plain date.
        if (bytes.size() == 10 && column.sqlType != SQL_TYPE_DATE && column.sqlType != SQL_DATE) {
            bytes += " 00:00:00";
        }
    } else {
        bytes = VariantText(value);
    }
    length = static_cast<SQLLEN>(bytes.size());
}

// Binds by address: `data` and `lengths` are read when the statement executes, not here, so they
// must stay in place until then. For arrays of rows, `width` is the distance from one value to the
// next and `lengths` has one entry per row.
bool BindParameter(SQLHSTMT statement, SQLUSMALLINT index, const Column& column, size_t longest,
                   char* data, SQLLEN width, SQLLEN* lengths) {
    const SQLSMALLINT sqlType = column.sqlType;
    SQLULEN size = column.size;
    // Character columns, and columns of unknown size, are declared at least as long as the longest
    // value: size 5 with a value of 8 bytes is bound as 8. Other types keep the column's size. A
    // `longest` of 0 means there is no value to measure.
    if (longest > 0 && (sqlType == SQL_CHAR || sqlType == SQL_VARCHAR ||
                        sqlType == SQL_LONGVARCHAR || sqlType == SQL_WCHAR ||
                        sqlType == SQL_WVARCHAR || sqlType == SQL_WLONGVARCHAR || size == 0)) {
        size = std::max<SQLULEN>(size, longest);
    }
    // Bytes for a binary column are passed as binary; as characters the driver would read them as
    // hexadecimal digits.
    const bool binary =
        sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
    return SQL_SUCCEEDED(SQLBindParameter(statement, index, SQL_PARAM_INPUT,
                                          binary ? SQL_C_BINARY : SQL_C_CHAR, sqlType, size,
                                          column.digits, data, width, lengths));
}

// `bytes` and `length` are filled here but read at execution, so the caller must keep both alive
// and unmoved until the statement has run.
void OdbcDatabase::BindValue(SQLHSTMT statement, SQLUSMALLINT index, const Variant& value,
                             const Column& column, std::string& bytes, SQLLEN& length) {
    ValueBytes(value, column, bytes, length);
    // Empty text counts as 1, so a column of size 0 is not bound with size 0; null leaves the
    // column's size alone.
    const size_t longest = length == SQL_NULL_DATA ? 0 : std::max<size_t>(1, bytes.size());
    if (!BindParameter(statement, index, column, longest, bytes.data(),
                       static_cast<SQLLEN>(bytes.size()), &length)) {
        Raise(SQL_HANDLE_STMT, statement);
    }
}

// Reports failure as false and does not raise it, for statements a data source may not know, such
// as SAVEPOINT.
bool OdbcDatabase::RunText(const char* sql) {
    Statement statement = NewStatement();
    return SQL_SUCCEEDED(ExecDirect(statement.get(), sql));
}

// Runs `send` so that its changes stay together or are undone together. False means none of them
// remain, whether nothing was sent or it was taken back, so the caller can try another way. If the
// undoing itself fails, that is raised, since the rows' state is then unknown.
bool OdbcDatabase::AllOrNothing(const std::function<bool()>& send) {
    if (!support_.transactions) return false;

    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    SQLGetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
    // Autocommit being off means BeginTransaction has a transaction open, and committing or
    // rolling back here would end the caller's work as well.
    if (autocommit == SQL_AUTOCOMMIT_OFF) {
        // Within the open transaction: a savepoint, where the data source has them.
        if (!support_.savepoints) return false;
        if (!RunText("SAVEPOINT quartet_rows")) {
            // Remembered, so later calls inside a transaction return at once without asking again.
            support_.savepoints = false;
            return false;
        }
        const bool sent = send();
        // Undoes what `send` did and keeps the earlier work of the open transaction.
        if (!sent && !RunText("ROLLBACK TO SAVEPOINT quartet_rows")) {
            Raise(SQL_HANDLE_DBC, dbc_);
        }
        RunText("RELEASE SAVEPOINT quartet_rows");
        return sent;
    }
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        return false;
    }
    bool sent = send();
    // A commit that fails counts as not sent, and the next line then rolls back.
    if (sent) sent = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT));
    const bool undone = sent || SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK));
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
    if (!undone) Raise(SQL_HANDLE_DBC, dbc_);
    return sent;
}

// Executes a statement whose rows are not wanted and sets recordsAffected_. Direct text gets a
// statement of its own that is dropped at the end; other text is prepared once and kept in
// prepared_ under its exact SQL, so running it again with new values skips the preparing.
void OdbcDatabase::Run(const std::string& sql, const std::vector<Variant>& values, bool direct) {
    Statement local;
    SQLHSTMT statement = nullptr;
    if (direct) {
        local = NewStatement();
        statement = local.get();
    } else {
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            if (prepared_.size() >= kPreparedLimit) prepared_.clear();
            Statement fresh = NewStatement();
            // Checked before the statement enters the cache, so text that does not prepare is not
            // kept.
            if (!SQL_SUCCEEDED(PrepareText(fresh.get(), sql))) Raise(SQL_HANDLE_STMT, fresh.get());
            it = prepared_.emplace(sql, std::move(fresh)).first;
        }
        statement = it->second.get();
    }
    // Sized in full before the loop, because binding records the addresses of the elements and a
    // growing vector would move them.
    std::vector<std::string> bytes(values.size());
    std::vector<SQLLEN> lengths(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // The temporary column may go after the call: its type, size and digits are passed by
        // value.
        BindValue(statement, static_cast<SQLUSMALLINT>(i + 1), values[i], ColumnForValue(values[i]),
                  bytes[i], lengths[i]);
    }
    SQLRETURN rc = direct ? ExecDirect(statement, sql) : SQLExecute(statement);
    // ODBC 3 drivers return SQL_NO_DATA for an UPDATE or DELETE that matched no rows, which is no
    // failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        // Read first, since closing the statement or erasing it from the cache would lose the
        // messages.
        std::string message = Diagnostics(SQL_HANDLE_STMT, statement);
        SQLFreeStmt(statement, SQL_CLOSE);
        // A statement that failed is not reused; the same text is prepared afresh next time.
        if (!direct) prepared_.erase(sql);
        Fail(kErrOdbcCallFailed, "ODBC--call failed. " + message);
    }
    SQLLEN count = 0;
    // Drivers give -1 when the count is not known; that becomes 0.
    recordsAffected_ = SQL_SUCCEEDED(SQLRowCount(statement, &count)) && count > 0 ? count : 0;
    SQLFreeStmt(statement, SQL_CLOSE);
    // The buffers bound above end with this call, while a cached statement lives on and must not
    // keep their addresses.
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
}

// Sends several statements as one batch, untranslated and without parameters. False means no
// change remains, because the driver has no such batches or because AllOrNothing undid them.
bool OdbcDatabase::ExecuteTogether(std::string_view statements) {
    if (!support_.statementBatches) return false;
    return AllOrNothing([&] {
        Statement statement = NewStatement();
        SQLRETURN rc = ExecDirect(statement.get(), statements);
        // Each statement's outcome comes in turn; any failure fails them all.
        while (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
            // SQL_NO_DATA here means no outcomes are left, so all succeeded. For three statements
            // that is two successful calls and then SQL_NO_DATA. The same code from ExecDirect
            // just means the first statement touched no rows, and the loop goes on.
            rc = SQLMoreResults(statement.get());
            if (rc == SQL_NO_DATA) return true;
        }
        return false;
    });
}

void OdbcDatabase::Execute(std::string_view sql, int32_t options) {
    if (HasOption(options, kSqlPassThrough)) {
        Run(std::string(sql), {}, true);
        return;
    }
    TranslatedSql translated = TranslateSql(sql, Dialect());
    // This path has no values to give, so any parameter in the text fails the call before it
    // reaches the driver.
    if (!translated.parameters.empty()) {
        Fail(kErrTooFewParameters, TooFewParameters(translated.parameters.size()));
    }
    Run(translated.text, {}, false);
}

// Lists all tables and views and compares names here. The name is not given to SQLTables, where
// '_' and '%' would act as wildcards. `schema` and `table` are written only on a match, in the
// data source's own spelling.
bool OdbcDatabase::LookUpTable(std::string_view name, std::string& schema, std::string& table) {
    Statement list = NewStatement();
    SQLCHAR types[] = "TABLE,VIEW";
    if (!SQL_SUCCEEDED(SQLTables(list.get(), nullptr, 0, nullptr, 0, nullptr, 0, types, SQL_NTS))) {
        Raise(SQL_HANDLE_STMT, list.get());
    }
    // "schema.table" names a table of that schema.
    const size_t dot = name.find('.');
    const std::string_view wantSchema = dot == std::string_view::npos ? "" : name.substr(0, dot);
    const std::string_view wantTable = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    // The sizes are compared first, which also keeps strncasecmp within views that have no
    // terminator.
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    bool found = false;
    SQLRETURN rc;
    while ((rc = SQLFetch(list.get())) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) Raise(SQL_HANDLE_STMT, list.get());
        SQLCHAR schemaText[256] = {}, tableText[256] = {};
        SQLLEN schemaLength = 0, tableLength = 0;
        SQLGetData(list.get(), 2, SQL_C_CHAR, schemaText, sizeof schemaText, &schemaLength);
        SQLGetData(list.get(), 3, SQL_C_CHAR, tableText, sizeof tableText, &tableLength);
        const std::string candidate(reinterpret_cast<char*>(tableText));
        const std::string candidateSchema(
            schemaLength == SQL_NULL_DATA ? "" : reinterpret_cast<char*>(schemaText));
        // "sales.orders" matches a table orders in schema sales, and also a table whose own name
        // contains the dot.
        const bool exact =
            candidate == name || (dot != std::string_view::npos && candidateSchema == wantSchema &&
                                  candidate == wantTable);
        if (!exact && !same(candidate, name) &&
            !(dot != std::string_view::npos && same(candidateSchema, wantSchema) &&
              same(candidate, wantTable))) {
            continue;
        }
        // The spelling given wins over others that differ only in case.
        if (!found || exact) {
            schema = candidateSchema;
            table = candidate;
            found = true;
            if (exact) break;
        }
    }
    return found;
}

std::unique_ptr<Recordset> OdbcDatabase::OpenText(const std::string& sql,
                                                  const std::vector<Variant>& values,
                                                  std::string name, int32_t type, int32_t options,
                                                  std::string table, std::string tableName) {
    // This statement is not cached: it carries the open cursor and passes to the recordset.
    Statement cursor = NewStatement();
    std::vector<std::string> bytes(values.size());
    std::vector<SQLLEN> lengths(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        BindValue(cursor.get(), static_cast<SQLUSMALLINT>(i + 1), values[i],
                  ColumnForValue(values[i]), bytes[i], lengths[i]);
    }
    // Pass-through rows are only read.
    if (HasOption(options, kSqlPassThrough)) options |= kReadOnly;
    const bool readOnly = OpensReadOnly(type, options);
    // A table opened for writing describes its rows first and reads them when asked.
    const bool deferred = !readOnly && !table.empty();
    // The condition is simply appended, so when `table` is given for writing, `sql` must be a
    // SELECT with nothing after its FROM part.
    SQLRETURN rc = ExecDirect(cursor.get(), deferred ? sql + " WHERE 1 = 0" : sql);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Raise(SQL_HANDLE_STMT, cursor.get());
    // The recordset gets `sql` without the added condition, so that it can read the real rows
    // later.
    return std::make_unique<OdbcRecordset>(*this, std::move(cursor), std::move(name), sql, readOnly,
                                           std::move(table), std::move(tableName), deferred);
}

std::unique_ptr<Recordset> OdbcDatabase::OpenRows(const std::string& sql, std::string name,
                                                  int32_t type, int32_t options, std::string table,
                                                  std::string tableName) {
    return OpenText(sql, {}, std::move(name), type, options, std::move(table),
                    std::move(tableName));
}

namespace {

// A text column of a catalog result row; "" for null.
std::string CatalogText(SQLHSTMT statement, SQLUSMALLINT column) {
    // Names longer than 255 bytes are cut to fit. A failed read gives "" just as null does.
    SQLCHAR value[256] = {};
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_CHAR, value, sizeof value, &length)) ||
        length == SQL_NULL_DATA) {
        return std::string();
    }
    return std::string(reinterpret_cast<char*>(value));
}

// A number column of a catalog result row; -1 for null.
int CatalogNumber(SQLHSTMT statement, SQLUSMALLINT column) {
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    SQLGetData(statement, column, SQL_C_SLONG, &value, 0, &length);
    return length == SQL_NULL_DATA ? -1 : static_cast<int>(value);
}

// Adds the indexes to `definition`. The primary key's own index may come again under another
// name; its column order is the key's (some drivers number key columns in table order instead).
void AddIndexes(std::vector<IndexParts>& found, TableDef& definition) {
    // Expects the primary key, if there is one, to be first in `definition` already; GetTableDef
    // puts it there. Catalog rows may come in any order, so the columns are sorted by position
    // before they are listed.
    for (auto& [index, parts] : found) {
        std::sort(parts.begin(), parts.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& part : parts) index.fields.push_back(part.second);
        // With a key of (a, b) and a unique index on (b, a), the key takes the order (b, a) and
        // the index is not added. An index with more or fewer columns is no permutation and is
        // added as its own.
        if (!definition.indexes.empty() && definition.indexes.front().primary && index.unique &&
            std::is_permutation(index.fields.begin(), index.fields.end(),
                                definition.indexes.front().fields.begin(),
                                definition.indexes.front().fields.end())) {
            definition.indexes.front().fields = index.fields;
            continue;
        }
        definition.indexes.push_back(std::move(index));
    }
}

}  // namespace

TableDef OdbcDatabase::GetTableDef(std::string_view name) {
    std::string schema, table;
    if (!FindTable(name, schema, table))
        Fail(kErrItemNotFound, "Item not found in this collection.");
    TableDef definition{table, {}};
    std::string keyName;
    if (std::optional<Index> primary = PrimaryKeyOf(schema, table)) {
        // Copied before the next line moves the index away; IndexesOf needs it to leave out the
        // key's own index.
        keyName = primary->name;
        definition.indexes.push_back(std::move(*primary));
    }
    std::vector<IndexParts> found = IndexesOf(schema, table, keyName);
    AddIndexes(found, definition);
    return definition;
}

// The names are non-const because ODBC takes plain SQLCHAR pointers. An empty schema is passed as
// null, which does not narrow the search. A table without a key gives nullopt.
std::optional<Index> OdbcDatabase::PrimaryKeyOf(std::string& schema, std::string& table) {
    Statement keys = NewStatement();
    if (!SQL_SUCCEEDED(SQLPrimaryKeys(
            keys.get(), nullptr, 0,
            schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
            schema.empty() ? 0 : SQL_NTS, reinterpret_cast<SQLCHAR*>(table.data()), SQL_NTS))) {
        Raise(SQL_HANDLE_STMT, keys.get());
    }
    std::vector<std::pair<int, std::string>> keyColumns;
    std::string keyName;
    SQLRETURN rc;
    while ((rc = SQLFetch(keys.get())) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) Raise(SQL_HANDLE_STMT, keys.get());
        // Position in the key first, then the column name, so that sorting the pairs puts the
        // columns in key order.
        keyColumns.emplace_back(CatalogNumber(keys.get(), 5), CatalogText(keys.get(), 4));
        keyName = CatalogText(keys.get(), 6);
    }
    if (keyColumns.empty()) return std::nullopt;
    std::sort(keyColumns.begin(), keyColumns.end());
    // Some drivers leave the key unnamed. IndexesOf then cannot recognise its index by the
    // driver's name, and AddIndexes has to match it by columns.
    Index primary{keyName.empty() ? "PrimaryKey" : keyName, true, true, {}};
    for (auto& [sequence, column] : keyColumns) primary.fields.push_back(column);
    return primary;
}

// Gathers the catalog's one row per index column into one entry per index, in the order the
// indexes first appear. The columns are left unsorted for AddIndexes.
std::vector<IndexParts> OdbcDatabase::IndexesOf(std::string& schema, std::string& table,
                                                const std::string& keyName) {
    Statement stats = NewStatement();
    if (!SQL_SUCCEEDED(
            SQLStatistics(stats.get(), nullptr, 0,
                          schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
                          schema.empty() ? 0 : SQL_NTS, reinterpret_cast<SQLCHAR*>(table.data()),
                          SQL_NTS, SQL_INDEX_ALL, SQL_QUICK))) {
        Raise(SQL_HANDLE_STMT, stats.get());
    }
    std::vector<IndexParts> found;
    SQLRETURN rc;
    while ((rc = SQLFetch(stats.get())) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) Raise(SQL_HANDLE_STMT, stats.get());
        // This row holds statistics on the table itself and names no index.
        if (CatalogNumber(stats.get(), 7) == SQL_TABLE_STAT) continue;
        // The catalog column says "non-unique", so false means unique. A null reads as -1 and
        // counts as not unique.
        const bool unique = CatalogNumber(stats.get(), 4) == SQL_FALSE;
        std::string indexName = CatalogText(stats.get(), 6);
        int position = CatalogNumber(stats.get(), 8);
        std::string column = CatalogText(stats.get(), 9);
        if (indexName.empty() || (!keyName.empty() && indexName == keyName)) continue;
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const auto& entry) { return entry.first.name == indexName; });
        if (it == found.end()) {
            found.push_back({Index{indexName, false, unique, {}}, {}});
            // push_back may move the elements, so the iterator is taken again.
            it = found.end() - 1;
        }
        it->second.emplace_back(position, column);
    }
    return found;
}

// The values follow the markers of the translated text, not the list of declared parameters: a
// parameter used twice yields two values. BindingValues throws when one is missing or does not
// convert.
OdbcDatabase::Bound OdbcDatabase::BindQuery(const QueryDef& query) {
    Bound bound{TranslateSql(query.SQL(), Dialect()), {}};
    bound.values = BindingValues(bound.sql, query.Parameters());
    return bound;
}

std::unique_ptr<Recordset> OdbcDatabase::OpenQuery(const QueryDef& query, int32_t type,
                                                   int32_t options) {
    if (HasOption(options, kSqlPassThrough)) {
        // Pass-through text skips BindQuery, so the query's parameters are not looked at. The
        // empty table name here and below means OpenText does not defer the rows.
        return OpenText(query.SQL(), {}, query.Name(), type, options, "", "");
    }
    Bound bound = BindQuery(query);
    return OpenText(bound.sql.text, bound.values, query.Name(), type, options, "", "");
}

void OdbcDatabase::ExecuteQuery(const QueryDef& query, int32_t options) {
    if (HasOption(options, kSqlPassThrough)) {
        Run(query.SQL(), {}, true);
        return;
    }
    Bound bound = BindQuery(query);
    Run(bound.sql.text, bound.values, false);
}

// ODBC has no call to begin: with autocommit off, the next statement starts the transaction. The
// setting lasts until EndTransaction turns it back on, and AllOrNothing reads it to choose a
// savepoint.
void OdbcDatabase::BeginTransaction() {
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        Raise(SQL_HANDLE_DBC, dbc_);
    }
}

void OdbcDatabase::CommitTransaction() {
    EndTransaction(dbc_, SQL_COMMIT);
}

void OdbcDatabase::RollbackTransaction() {
    EndTransaction(dbc_, SQL_ROLLBACK);
}

}  // namespace odbc

std::unique_ptr<Database> OpenOdbcDatabase(Workspace& workspace, std::string_view connect) {
    // The driver manager gets what follows "ODBC;".
    std::string text(connect.substr(connect.find(';') + 1));
    const std::string source = odbc::SourceName(text);
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        Fail(kErrOdbcConnectionFailed, "ODBC--connection to '" + source + "' failed.");
    }
    // Must come before the connection handle is allocated, which ODBC refuses while the version is
    // not set.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        Fail(kErrOdbcConnectionFailed, "ODBC--connection to '" + source + "' failed.");
    }
    // In seconds, and set before connecting because it governs the login itself.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    SQLCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    // With SQL_DRIVER_NOPROMPT a connect string that lacks something fails instead of opening a
    // dialog. The completed string is not used.
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                    static_cast<SQLSMALLINT>(text.size()), completed,
                                    sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // Taken before the handles are freed. No OdbcDatabase owns them yet, so each failure path
        // here must free what has been allocated.
        std::string message = odbc::Diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        Fail(kErrOdbcConnectionFailed, "ODBC--connection to '" + source + "' failed. " + message);
    }
    // From here on the new object owns both handles and closes the connection when it is
    // destroyed.
    return std::make_unique<odbc::OdbcDatabase>(workspace, std::string(connect), env, dbc);
}

}  // namespace dbengine
