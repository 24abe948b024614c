/*
 * Keeps one current row over a forward-only read and buffers changes to it. The current row is
 * either the last one fetched or, while found_ is set, a separate copy from FindFirst, so a find
 * never disturbs the read's place. AddNew or Edit must open the edit buffer before SetFieldValue
 * and Update; Update then hands it to the backend's StoreAdded or StoreEdited.
 */
#include "platform/dbengine/fetched_recordset.h"

#include <strings.h>

#include <algorithm>

#include "platform/dbengine/engine_failure.h"

namespace dbengine {

FetchedRecordset::FetchedRecordset(Database& database, std::string name, std::string sql,
                                   bool readOnly, std::string table, std::string tableName)
    : sql_(std::move(sql)),
      readOnly_(readOnly),
      table_(std::move(table)),
      catalog_(database),
      tableName_(std::move(tableName)) {
    // Assigned here because name_ belongs to the base class, which an initializer list cannot
    // name.
    name_ = std::move(name);
}

const std::vector<Variant>& FetchedRecordset::Current() {
    if (found_) return foundValues_;
    ReadOnFirstUse();
    if (!hasRow_) Fail(kErrNoCurrentRecord, "No current record.");
    return values_;
}

int32_t FetchedRecordset::GetRows(int32_t count, RowBlock& into) {
    const int32_t fields = FieldCount();
    StartBlock(into, count);
    // Must come before the loop: IsEOF starts no reading, so an unread result would look empty.
    ReadOnFirstUse();
    while (into.rows < count && !IsEOF()) {
        const std::vector<Variant>& row = Current();
        // Rows lie one after another: with 3 fields, row 2 starts at value 6.
        std::copy(row.begin(), row.end(),
                  into.values.begin() + static_cast<size_t>(into.rows) * fields);
        ++into.rows;
        MoveNext();
    }
    return into.rows;
}

int32_t FetchedRecordset::AbsolutePosition() const {
    if (found_ || !hasRow_) return -1;
    return position_;
}

void FetchedRecordset::MoveNext() {
    // Leaving a found row goes back to the fetched row that was current before the find, without
    // advancing.
    if (found_) {
        found_ = false;
        return;
    }
    ReadOnFirstUse();
    if (!hasRow_) Fail(kErrNoCurrentRecord, "No current record.");
    ++position_;
    Fetch();
}

Variant FetchedRecordset::GetFieldValue(int32_t index) {
    GetField(index);
    if (edit_.mode != EditBuffer::Mode::kNone) return edit_.values[index];
    return Current()[index];
}

void FetchedRecordset::SetFieldValue(int32_t index, const Variant& value) {
    const Field& field = GetField(index);
    if (edit_.mode == EditBuffer::Mode::kNone) {
        Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
    }
    // Converted aside, so a value that fails conversion leaves the buffered one as it was.
    Variant converted;
    if (!ConvertVariant(value, field.type, converted)) {
        Fail(kErrConversion, "Data type conversion error.");
    }
    edit_.values[index] = std::move(converted);
    edit_.changed[index] = true;
}

void FetchedRecordset::ReadOnlyFailure() {
    Fail(kErrReadOnly, "Cannot update. Database or object is read-only.");
}

void FetchedRecordset::AddNew() {
    if (readOnly_ || table_.empty()) ReadOnlyFailure();
    edit_.Start(EditBuffer::Mode::kAdd, {}, fields_.size());
}

void FetchedRecordset::Edit() {
    if (readOnly_ || table_.empty()) ReadOnlyFailure();
    const std::vector<Variant>& row = Current();
    // Looked up once, even when no key turns up; if the lookup throws, the next Edit tries again.
    if (!keysKnown_) {
        TableDef definition = catalog_.GetTableDef(tableName_);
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

void FetchedRecordset::Update() {
    if (edit_.mode == EditBuffer::Mode::kNone) {
        Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
    }
    const bool adding = edit_.mode == EditBuffer::Mode::kAdd;
    // An edit that changed nothing stores nothing, but an added row is stored even with no field
    // set.
    if (!adding && !edit_.AnyChanged()) {
        edit_.mode = EditBuffer::Mode::kNone;
        return;
    }
    const std::string key = edit_.ChangedKey();
    // Cleared before storing: if the store throws, no edit stays pending and a second Update fails
    // with 3020.
    edit_.mode = EditBuffer::Mode::kNone;
    if (adding) {
        StoreAdded(key);
        return;
    }
    StoreEdited(key);
    edit_.KeepChanged(found_ ? foundValues_ : values_);
}

std::string FetchedRecordset::FindSource() const {
    // A text becomes a subquery: SELECT a FROM t gives (SELECT a FROM t) found.
    return table_.empty() ? "(" + sql_ + ") found" : table_;
}

bool FetchedRecordset::FindFirst(std::string_view condition) {
    // Filled aside, so a miss leaves the current row, even an earlier found one, in place.
    std::vector<Variant> row(fields_.size());
    if (!FindRow(condition, row)) {
        noMatch_ = true;
        return false;
    }
    foundValues_ = std::move(row);
    found_ = true;
    noMatch_ = false;
    return true;
}

}  // namespace dbengine
