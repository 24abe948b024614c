/*
 * Reads an ODBC result row by row into typed field values and writes added and edited rows back
 * through cached prepared statements. The constructor describes the columns, and columns_, fields_
 * and values_ then share one index for each column. A deferred recordset first learns only whether
 * a row exists, and must pass through ReadOnFirstUse before its values can be used. Added rows
 * wait in held_ between heldFirst_ and heldEnd_ until SendAdded sends runs with equal keys
 * together, or singly when that fails. Edits are sent at once.
 */
#include "platform/dbengine/odbc_recordset.h"

#include <algorithm>

#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/write_text.h"

namespace dbengine::odbc {
namespace {

// Parameters in one statement of several value lists: as many as SQLite takes.
constexpr size_t kMostParameters = 32766;

int16_t FieldTypeOf(const Column& column) {
    switch (column.sqlType) {
        case SQL_BIT:
            return kTypeBoolean;
        case SQL_TINYINT:
            return kTypeByte;
        case SQL_SMALLINT:
            return kTypeInteger;
        case SQL_INTEGER:
            return kTypeLong;
        case SQL_BIGINT:
            return kTypeBigInt;
        case SQL_REAL:
            return kTypeSingle;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return kTypeDouble;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return kTypeDecimal;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
            return kTypeDate;
        case SQL_BINARY:
        case SQL_VARBINARY:
            return kTypeBinary;
        case SQL_LONGVARBINARY:
            return kTypeLongBinary;
        case SQL_GUID:
            return kTypeGuid;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            return kTypeMemo;
        default:
            // Types not listed above, such as SQL_VARCHAR, are told apart by size: 255 is still
            // text, 256 is a memo. A column whose driver reports size 0 becomes text.
            return column.size > 255 ? kTypeMemo : kTypeText;
    }
}

}  // namespace

// Without `deferred` the cursor must already be executed, because rows are fetched from it here.
// With it, the cursor serves only to describe the columns, and `sql` is run separately.
OdbcRecordset::OdbcRecordset(OdbcDatabase& database, Statement cursor, std::string name,
                             std::string sql, bool readOnly, std::string table,
                             std::string tableName, bool deferred)
    : FetchedRecordset(database, std::move(name), std::move(sql), readOnly, std::move(table),
                       std::move(tableName)),
      database_(database),
      cursor_(std::move(cursor)),
      deferred_(deferred) {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(cursor_.get(), &count))) {
        database_.Raise(SQL_HANDLE_STMT, cursor_.get());
    }
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR columnName[512] = {};
        SQLSMALLINT nameLength = 0, nullable = 0;
        Column column;
        if (!SQL_SUCCEEDED(SQLDescribeCol(cursor_.get(), i, columnName, sizeof columnName,
                                          &nameLength, &column.sqlType, &column.size,
                                          &column.digits, &nullable))) {
            database_.Raise(SQL_HANDLE_STMT, cursor_.get());
        }
        SQLCHAR typeName[128] = {};
        SQLSMALLINT typeLength = 0;
        // The type name is optional: a driver that cannot give it leaves an empty string, while a
        // failing column description ends the open.
        if (!SQL_SUCCEEDED(SQLColAttribute(cursor_.get(), i, SQL_DESC_TYPE_NAME, typeName,
                                           sizeof typeName, &typeLength, nullptr))) {
            typeName[0] = '\0';
        }
        // ODBC counts columns from 1 and the field's position counts from 0, hence `i - 1`.
        fields_.push_back(Field{reinterpret_cast<char*>(columnName), FieldTypeOf(column), i - 1,
                                reinterpret_cast<char*>(typeName)});
        columns_.push_back(column);
    }
    values_.resize(columns_.size());
    // The choice of block_ or single rows has to be made before the first Fetch, which picks its
    // source by blocks_. If Start returns false, rows come one per call.
    if (!deferred_) {
        // Rows that are only read come a block at a time; others see each row as it is.
        blocks_ = readOnly_ && count > 0 && database_.Support().blockFetch &&
                  block_.Start(cursor_.get(), columns_);
        if (count > 0) Fetch();
        return;
    }
    // Whether there is a first row, asking for one row only.
    Statement probe = database_.NewStatement();
    // The result is ignored on purpose of correctness: a driver without this limit gives the same
    // answer, since only one row is fetched below.
    SQLSetStmtAttr(probe.get(), SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(1), 0);
    if (!SQL_SUCCEEDED(ExecDirect(probe.get(), sql_)))
        database_.Raise(SQL_HANDLE_STMT, probe.get());
    SQLRETURN rc = SQLFetch(probe.get());
    // SQL_SUCCEEDED is false for SQL_NO_DATA too, so an empty result has to be told apart from a
    // real failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) database_.Raise(SQL_HANDLE_STMT, probe.get());
    // From here until ReadOnFirstUse, hasRow_ may be true while values_ has not been filled.
    hasRow_ = rc != SQL_NO_DATA;
}

// Runs the text in full on the first call and does nothing on later ones. The rows may have
// changed since the probe, so Fetch decides hasRow_ anew. deferred_ is cleared first, so a failing
// text is not run again by the next call.
void OdbcRecordset::ReadOnFirstUse() {
    if (!deferred_) return;
    deferred_ = false;
    cursor_ = database_.NewStatement();  // a fresh handle: drivers keep a described shape
    if (!SQL_SUCCEEDED(ExecDirect(cursor_.get(), sql_))) {
        // The probe may have set this to true; no value was read, so there is no current row.
        hasRow_ = false;
        database_.Raise(SQL_HANDLE_STMT, cursor_.get());
    }
    Fetch();
}

void OdbcRecordset::Fetch() {
    SQLRETURN rc = blocks_ ? block_.Next() : SQLFetch(cursor_.get());
    if (rc == SQL_NO_DATA) {
        hasRow_ = false;
        return;
    }
    if (!SQL_SUCCEEDED(rc)) {
        hasRow_ = false;
        database_.Raise(SQL_HANDLE_STMT, cursor_.get());
    }
    // Columns are read from left to right, the one order that every driver allows for SQLGetData.
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (blocks_ ? !block_.Read(i, columns_[i], fields_[i].type, values_[i], scratch_)
                    : !ReadValue(cursor_.get(), static_cast<SQLUSMALLINT>(i + 1), columns_[i],
                                 fields_[i].type, values_[i], scratch_)) {
            hasRow_ = false;
            database_.Raise(SQL_HANDLE_STMT, cursor_.get());
        }
    }
    // Set only after every column was read: a failure halfway leaves no partly filled row marked
    // as current.
    hasRow_ = true;
}

// Returns the compiled INSERT or UPDATE for a key, compiling it on first use. Both kinds share
// writes_, and `adding` is looked at only when the key is new, so the key itself must differ
// between an insert and an update of the same fields.
Statement& OdbcRecordset::WriteStatement(const std::string& key, bool adding) {
    Statement& write = writes_[key];
    if (write.get()) return write;
    auto quote = [this](std::string_view name) { return database_.QuoteName(name); };
    std::vector<std::string> names;
    for (const Field& field : fields_) names.push_back(field.name);
    std::vector<bool> changed(fields_.size(), false);
    // The key's first character is not a field flag. With three fields, flags 101 after it mark
    // fields 0 and 2 as changed.
    for (size_t i = 0; i < changed.size(); ++i) changed[i] = key[i + 1] == '1';
    std::string text =
        adding ? InsertText(table_, names, changed, quote)
               : UpdateText(table_, names, changed, KeyCondition(names, keys_, quote), quote);
    write = database_.NewStatement();
    if (!SQL_SUCCEEDED(PrepareText(write.get(), text))) {
        // The handle is moved out before the entry is erased, so its messages can still be read,
        // and the next call compiles afresh instead of finding a refused statement.
        Statement failed = std::move(write);
        writes_.erase(key);
        database_.Raise(SQL_HANDLE_STMT, failed.get());
    }
    return write;
}

// Queues the edited row as bytes ready to bind. With holdRows_ above 1 nothing is sent here,
// however many rows are waiting: that takes a call to SendAdded.
void OdbcRecordset::StoreAdded(const std::string& key) {
    WriteStatement(key, true);  // compiled at once: a text the data source refuses fails here
    if (heldFirst_ == heldEnd_) heldFirst_ = heldEnd_ = 0;
    // held_ does not shrink: slots left from rows already sent are filled again, keeping their
    // buffers.
    if (heldEnd_ == held_.size()) held_.emplace_back();
    HeldRow& row = held_[heldEnd_];
    row.key = key;
    row.fields.clear();
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (edit_.changed[i]) row.fields.push_back(static_cast<int32_t>(i));
    }
    row.bytes.resize(row.fields.size());
    row.lengths.resize(row.fields.size());
    for (size_t p = 0; p < row.fields.size(); ++p) {
        const int32_t field = row.fields[p];
        // Converted now, because the row may be sent long after edit_ has moved on to another one.
        ValueBytes(edit_.values[field], columns_[field], row.bytes[p], row.lengths[p]);
    }
    ++heldEnd_;
    if (holdRows_ <= 1) SendAdded();
}

void OdbcRecordset::StoreEdited(const std::string& key) {
    Statement& write = WriteStatement(key, false);
    // Sized for the largest case up front: the driver reads these buffers at SQLExecute, so they
    // must not move once bound.
    std::vector<std::string> bytes(fields_.size() + keys_.size());
    std::vector<SQLLEN> lengths(bytes.size());
    SQLUSMALLINT next = 1;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!edit_.changed[i]) continue;
        database_.BindValue(write.get(), next, edit_.values[i], columns_[i], bytes[next - 1],
                            lengths[next - 1]);
        ++next;
    }
    // Key parameters follow the changed fields: with two changed fields and one key column, 1 and
    // 2 are the new values and 3 is the key. The key is taken from Current(), not from the edited
    // values.
    for (int32_t k : keys_) {
        database_.BindValue(write.get(), next, Current()[k], columns_[k], bytes[next - 1],
                            lengths[next - 1]);
        ++next;
    }
    // ODBC 3 drivers return SQL_NO_DATA for an UPDATE that matched no row; that is not raised as a
    // failure.
    SQLRETURN rc = SQLExecute(write.get());
    // Closing the statement clears its messages: they are read first.
    const bool failed = !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA;
    const std::string messages = failed ? database_.Messages(SQL_HANDLE_STMT, write.get()) : "";
    // SQL_CLOSE keeps the statement compiled for the next edit with this key, and it runs before a
    // failure is raised so the cached handle is left ready.
    SQLFreeStmt(write.get(), SQL_CLOSE);
    if (failed) database_.RaiseWith(messages);
}

int32_t OdbcRecordset::HoldAdded(int32_t rows) {
    // Zero or a negative count becomes 1, which makes StoreAdded send each row at once.
    holdRows_ = std::max(1, rows);
    return holdRows_;
}

// Sends rows `first` up to but excluding `end` through one INSERT, as a parameter array when there
// are several. All must set the fields of the first one. Returns false instead of raising; for a
// single row heldFailure_ then holds the messages.
bool OdbcRecordset::ExecuteHeld(Statement& write, size_t first, size_t end) {
    const SQLULEN rows = end - first;
    const std::vector<int32_t>& fields = held_[first].fields;
    if (rows > 1) {
        SQLULEN granted = 0;
        paramStatus_.assign(rows, SQL_PARAM_UNUSED);
        // The size is read back because a driver may accept the call yet substitute a smaller
        // array, which would leave rows out.
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(write.get(), SQL_ATTR_PARAMSET_SIZE,
                                          reinterpret_cast<SQLPOINTER>(rows), 0)) ||
            !SQL_SUCCEEDED(
                SQLGetStmtAttr(write.get(), SQL_ATTR_PARAMSET_SIZE, &granted, 0, nullptr)) ||
            granted != rows ||
            !SQL_SUCCEEDED(
                SQLSetStmtAttr(write.get(), SQL_ATTR_PARAM_STATUS_PTR, paramStatus_.data(), 0))) {
            SQLSetStmtAttr(write.get(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
            return false;
        }
    }
    bool bound = true;
    paramData_.resize(std::max(paramData_.size(), fields.size()));
    paramLengths_.resize(paramData_.size());
    for (size_t p = 0; p < fields.size(); ++p) {
        size_t longest = 0;
        for (size_t r = first; r < end; ++r) {
            if (held_[r].lengths[p] != SQL_NULL_DATA) {
                longest = std::max<size_t>(longest, std::max<size_t>(1, held_[r].bytes[p].size()));
            }
        }
        // Values lie at a fixed stride. For "ab", null and "abcde" the width is 5, the offsets are
        // 0, 5 and 10, and the lengths are 2, SQL_NULL_DATA and 5. If all are null, the width is
        // still 1, so the buffer is not empty.
        const size_t width = std::max<size_t>(longest, 1);
        std::vector<char>& data = paramData_[p];
        std::vector<SQLLEN>& lengths = paramLengths_[p];
        data.resize(width * rows);
        lengths.resize(rows);
        for (size_t r = first; r < end; ++r) {
            const std::string& bytes = held_[r].bytes[p];
            std::copy(bytes.begin(), bytes.end(), data.begin() + (r - first) * width);
            lengths[r - first] = held_[r].lengths[p];
        }
        bound = bound &&
                BindParameter(write.get(), static_cast<SQLUSMALLINT>(p + 1), columns_[fields[p]],
                              longest, data.data(), static_cast<SQLLEN>(width), lengths.data());
    }
    SQLRETURN rc = bound ? SQLExecute(write.get()) : SQL_ERROR;
    bool sent = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    // Read before SQL_CLOSE below, which clears them.
    heldFailure_ = sent ? "" : database_.Messages(SQL_HANDLE_STMT, write.get());
    if (rows > 1) {
        // A driver may report overall success although single rows failed, so one failed row makes
        // the whole array count as failed.
        for (SQLUSMALLINT status : paramStatus_) sent = sent && status != SQL_PARAM_ERROR;
        SQLFreeStmt(write.get(), SQL_CLOSE);
        // The same cached statement also sends single rows, so the array size and the pointer into
        // paramStatus_ must not outlast this call.
        SQLSetStmtAttr(write.get(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(write.get(), SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    } else {
        SQLFreeStmt(write.get(), SQL_CLOSE);
    }
    return sent;
}

bool OdbcRecordset::ExecuteMultiRow(size_t first, size_t end) {
    const HeldRow& shape = held_[first];
    // The text holds one value list per row, so each row count needs its own compiled statement,
    // kept under the shape's key, a colon and the count.
    const std::string key = shape.key + ":" + std::to_string(end - first);
    Statement& write = multiRowWrites_[key];
    if (!write.get()) {
        std::vector<std::string> names;
        for (const Field& field : fields_) names.push_back(field.name);
        std::vector<bool> changed(fields_.size(), false);
        for (int32_t field : shape.fields) changed[field] = true;
        write = database_.NewStatement();
        const std::string text = InsertText(
            table_, names, changed,
            [this](std::string_view name) { return database_.QuoteName(name); }, end - first);
        if (!SQL_SUCCEEDED(PrepareText(write.get(), text))) {
            // Erased so that a later call does not take the refused statement for a compiled one.
            // No messages are kept: the caller then sends the rows singly, and those report their
            // own.
            multiRowWrites_.erase(key);
            return false;
        }
    }
    SQLUSMALLINT next = 1;
    bool bound = true;
    for (size_t r = first; r < end && bound; ++r) {
        HeldRow& row = held_[r];
        // `next` runs on across rows: with two fields, the second row's values are parameters 3
        // and 4. They are bound straight to held_, which must stay unchanged until SQLExecute.
        for (size_t p = 0; p < row.fields.size() && bound; ++p, ++next) {
            const size_t longest =
                row.lengths[p] == SQL_NULL_DATA ? 0 : std::max<size_t>(1, row.bytes[p].size());
            bound = BindParameter(write.get(), next, columns_[row.fields[p]], longest,
                                  row.bytes[p].data(), static_cast<SQLLEN>(row.bytes[p].size()),
                                  &row.lengths[p]);
        }
    }
    SQLRETURN rc = bound ? SQLExecute(write.get()) : SQL_ERROR;
    SQLFreeStmt(write.get(), SQL_CLOSE);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

// Empties the queue in order. heldFirst_ advances as rows are dealt with, so after an exception
// the rows not yet tried are still held.
void OdbcRecordset::SendAdded() {
    while (heldFirst_ < heldEnd_) {
        // A run of rows that set the same fields goes as one statement or one array, all or
        // nothing.
        const HeldRow& shape = held_[heldFirst_];
        // With five fields a statement takes at most 32766 / 5 = 6553 rows. The empty check also
        // guards the division; parameter arrays have no such limit here.
        const size_t most = multiRow_ && !shape.fields.empty()
                                ? std::max<size_t>(1, kMostParameters / shape.fields.size())
                                : heldEnd_;
        size_t end = heldFirst_ + 1;
        while (end < heldEnd_ && end - heldFirst_ < most && held_[end].key == shape.key) ++end;
        Statement& write = WriteStatement(shape.key, true);
        // Worked out anew for each run: once multiRow_ is cleared below, later runs go as
        // parameter arrays.
        const bool together = multiRow_ && !shape.fields.empty();
        if (end - heldFirst_ > 1 && database_.AllOrNothing([&] {
                return together ? ExecuteMultiRow(heldFirst_, end)
                                : ExecuteHeld(write, heldFirst_, end);
            })) {
            heldFirst_ = end;
            continue;
        }
        // One by one, so that the rows before a failing one stay stored.
        const bool several = end - heldFirst_ > 1;
        for (; heldFirst_ < end; ++heldFirst_) {
            if (!ExecuteHeld(write, heldFirst_, heldFirst_ + 1)) {
                // The failing row is passed over before raising, so it is not sent again. If the
                // third of five rows fails, two are stored and the last two stay held.
                ++heldFirst_;
                database_.RaiseWith(heldFailure_);
            }
        }
        // Every row went in alone: the data source does not take several value lists.
        if (several && together) multiRow_ = false;
    }
    heldFirst_ = heldEnd_ = 0;
}

// Reads the first row that meets the condition into `row`, on a statement of its own so the cursor
// keeps its place. `row` must already have a slot for each column, and FindSource() must yield the
// columns in the recordset's order. Without a match it returns false and leaves `row` as it was.
bool OdbcRecordset::FindRow(std::string_view condition, std::vector<Variant>& row) {
    TranslatedSql translated = TranslateSql(condition, database_.Dialect());
    Statement find = database_.NewStatement();
    if (!SQL_SUCCEEDED(ExecDirect(
            find.get(), "SELECT * FROM " + FindSource() + " WHERE (" + translated.text + ")"))) {
        database_.Raise(SQL_HANDLE_STMT, find.get());
    }
    SQLRETURN rc = SQLFetch(find.get());
    if (rc == SQL_NO_DATA) return false;
    if (!SQL_SUCCEEDED(rc)) database_.Raise(SQL_HANDLE_STMT, find.get());
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (!ReadValue(find.get(), static_cast<SQLUSMALLINT>(i + 1), columns_[i], fields_[i].type,
                       row[i], scratch_)) {
            database_.Raise(SQL_HANDLE_STMT, find.get());
        }
    }
    return true;
}

}  // namespace dbengine::odbc
