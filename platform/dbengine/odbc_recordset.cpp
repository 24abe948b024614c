#include "platform/dbengine/odbc_recordset.h"

#include <strings.h>

#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/write_text.h"

namespace dbengine::odbc {
namespace {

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
            return column.size > 255 ? kTypeMemo : kTypeText;
    }
}

}  // namespace

OdbcRecordset::OdbcRecordset(OdbcDatabase& database, Statement cursor, std::string name,
                             std::string sql, bool readOnly, std::string table,
                             std::string tableName, bool deferred)
    : database_(database),
      cursor_(std::move(cursor)),
      sql_(std::move(sql)),
      readOnly_(readOnly),
      table_(std::move(table)),
      tableName_(std::move(tableName)),
      deferred_(deferred) {
    name_ = std::move(name);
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
        fields_.push_back(Field{reinterpret_cast<char*>(columnName), FieldTypeOf(column), i - 1});
        columns_.push_back(column);
    }
    values_.resize(columns_.size());
    if (!deferred_) {
        // Rows that are only read come a block at a time; others see each row as it is.
        blocks_ = readOnly_ && count > 0 && database_.Support().blockFetch &&
                  block_.Start(cursor_.get(), columns_);
        if (count > 0) Fetch();
        return;
    }
    // Whether there is a first row, asking for one row only.
    Statement probe = database_.NewStatement();
    SQLSetStmtAttr(probe.get(), SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(1), 0);
    if (!SQL_SUCCEEDED(ExecDirect(probe.get(), sql_)))
        database_.Raise(SQL_HANDLE_STMT, probe.get());
    SQLRETURN rc = SQLFetch(probe.get());
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) database_.Raise(SQL_HANDLE_STMT, probe.get());
    fetched_ = rc != SQL_NO_DATA;
}

void OdbcRecordset::ReadRows() {
    if (!deferred_) return;
    deferred_ = false;
    cursor_ = database_.NewStatement();  // a fresh handle: drivers keep a described shape
    if (!SQL_SUCCEEDED(ExecDirect(cursor_.get(), sql_))) {
        fetched_ = false;
        database_.Raise(SQL_HANDLE_STMT, cursor_.get());
    }
    Fetch();
}

void OdbcRecordset::Fetch() {
    SQLRETURN rc = blocks_ ? block_.Next() : SQLFetch(cursor_.get());
    if (rc == SQL_NO_DATA) {
        fetched_ = false;
        return;
    }
    if (!SQL_SUCCEEDED(rc)) {
        fetched_ = false;
        database_.Raise(SQL_HANDLE_STMT, cursor_.get());
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (blocks_ ? !block_.Read(i, columns_[i], fields_[i].type, values_[i], scratch_)
                    : !ReadValue(cursor_.get(), static_cast<SQLUSMALLINT>(i + 1), columns_[i],
                                 fields_[i].type, values_[i], scratch_)) {
            fetched_ = false;
            database_.Raise(SQL_HANDLE_STMT, cursor_.get());
        }
    }
    fetched_ = true;
}

const std::vector<Variant>& OdbcRecordset::Current() {
    if (found_) return foundValues_;
    ReadRows();
    if (!fetched_) Fail(kErrNoCurrentRecord, "No current record.");
    return values_;
}

int32_t OdbcRecordset::GetRows(int32_t count, RowBlock& into) {
    const int32_t fields = FieldCount();
    StartBlock(into, count);
    ReadRows();
    while (into.rows < count && !IsEOF()) {
        const std::vector<Variant>& row = Current();
        for (int32_t f = 0; f < fields; ++f) {
            into.values[static_cast<size_t>(into.rows) * fields + f] = row[f];
        }
        ++into.rows;
        MoveNext();
    }
    return into.rows;
}

int32_t OdbcRecordset::AbsolutePosition() const {
    if (found_ || !fetched_) return -1;
    return position_;
}

void OdbcRecordset::MoveNext() {
    if (found_) {
        found_ = false;
        return;
    }
    ReadRows();
    if (!fetched_) Fail(kErrNoCurrentRecord, "No current record.");
    ++position_;
    Fetch();
}

Variant OdbcRecordset::GetFieldValue(int32_t index) {
    GetField(index);
    if (edit_.mode != EditBuffer::Mode::kNone) return edit_.values[index];
    return Current()[index];
}

void OdbcRecordset::SetFieldValue(int32_t index, const Variant& value) {
    const Field& field = GetField(index);
    if (edit_.mode == EditBuffer::Mode::kNone) {
        Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
    }
    Variant converted;
    if (!ConvertVariant(value, field.type, converted)) {
        Fail(kErrConversion, "Data type conversion error.");
    }
    edit_.values[index] = std::move(converted);
    edit_.changed[index] = true;
}

void OdbcRecordset::ReadOnlyFailure() {
    Fail(kErrReadOnly, "Cannot update. Database or object is read-only.");
}

void OdbcRecordset::AddNew() {
    if (readOnly_ || table_.empty()) ReadOnlyFailure();
    edit_.Start(EditBuffer::Mode::kAdd, {}, fields_.size());
}

void OdbcRecordset::Edit() {
    if (readOnly_ || table_.empty()) ReadOnlyFailure();
    const std::vector<Variant>& row = Current();
    if (!keysKnown_) {
        TableDef definition = database_.GetTableDef(tableName_);
        const Index* key = RowKey(definition);
        for (const std::string& name : key ? key->fields : std::vector<std::string>{}) {
            for (const Field& field : fields_) {
                if (strcasecmp(field.name.c_str(), name.c_str()) == 0) {
                    keys_.push_back(field.ordinalPosition);
                }
            }
        }
        keysKnown_ = true;
    }
    if (keys_.empty()) Fail(kErrReadOnly, "Cannot update. The table has no key.");
    edit_.Start(EditBuffer::Mode::kEdit, row, fields_.size());
}

void OdbcRecordset::Update() {
    if (edit_.mode == EditBuffer::Mode::kNone) {
        Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
    }
    const bool adding = edit_.mode == EditBuffer::Mode::kAdd;
    if (!adding && !edit_.AnyChanged()) {
        edit_.mode = EditBuffer::Mode::kNone;
        return;
    }
    const std::string key = edit_.ChangedKey();
    edit_.mode = EditBuffer::Mode::kNone;
    Statement& write = writes_[key];
    const bool fresh = !write.get();
    if (fresh) {
        auto quote = [this](std::string_view name) { return database_.QuoteName(name); };
        std::vector<std::string> names;
        for (const Field& field : fields_) names.push_back(field.name);
        std::string text = adding ? InsertText(table_, names, edit_.changed, quote)
                                  : UpdateText(table_, names, edit_.changed,
                                               KeyCondition(names, keys_, quote), quote);
        write = database_.NewStatement();
        if (!SQL_SUCCEEDED(PrepareText(write.get(), text))) {
            Statement failed = std::move(write);
            writes_.erase(key);
            database_.Raise(SQL_HANDLE_STMT, failed.get());
        }
    }
    std::vector<std::string> bytes(fields_.size() + keys_.size());
    std::vector<SQLLEN> lengths(bytes.size());
    SQLUSMALLINT next = 1;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!edit_.changed[i]) continue;
        database_.BindValue(write.get(), next, edit_.values[i], columns_[i], bytes[next - 1],
                            lengths[next - 1]);
        ++next;
    }
    if (!adding) {
        for (int32_t k : keys_) {
            database_.BindValue(write.get(), next, Current()[k], columns_[k], bytes[next - 1],
                                lengths[next - 1]);
            ++next;
        }
    }
    SQLRETURN rc = SQLExecute(write.get());
    SQLFreeStmt(write.get(), SQL_CLOSE);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) database_.Raise(SQL_HANDLE_STMT, write.get());
    if (!adding) edit_.KeepChanged(found_ ? foundValues_ : values_);
}

bool OdbcRecordset::FindFirst(std::string_view condition) {
    TranslatedSql translated = TranslateSql(condition, database_.Dialect());
    const std::string source = table_.empty() ? "(" + sql_ + ") found" : table_;
    Statement find = database_.NewStatement();
    if (!SQL_SUCCEEDED(ExecDirect(
            find.get(), "SELECT * FROM " + source + " WHERE (" + translated.text + ")"))) {
        database_.Raise(SQL_HANDLE_STMT, find.get());
    }
    SQLRETURN rc = SQLFetch(find.get());
    if (rc == SQL_NO_DATA) {
        noMatch_ = true;
        return false;
    }
    if (!SQL_SUCCEEDED(rc)) database_.Raise(SQL_HANDLE_STMT, find.get());
    std::vector<Variant> row(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (!ReadValue(find.get(), static_cast<SQLUSMALLINT>(i + 1), columns_[i], fields_[i].type,
                       row[i], scratch_)) {
            database_.Raise(SQL_HANDLE_STMT, find.get());
        }
    }
    foundValues_ = std::move(row);
    found_ = true;
    noMatch_ = false;
    return true;
}

}  // namespace dbengine::odbc
