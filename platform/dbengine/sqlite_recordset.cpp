/*
 * Reads, searches and edits rows over one SQLite connection in two ways. QueryRecordset runs a
 * statement forward and keeps a record found by a search as a copy beside that cursor, while
 * TableDynaset walks one table by rowid and holds a copy of its current row, which a search
 * replaces. Both gather changes in an edit buffer: AddNew or Edit opens it, SetFieldValue fills
 * it, and Update turns the changed fields into an INSERT or UPDATE run in the database's write
 * group. Compiled writes are kept per set of changed fields and compiled finds per translated
 * condition.
 */
#include "platform/dbengine/sqlite_recordset.h"

#include <strings.h>

#include <algorithm>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/write_text.h"

namespace dbengine::sqlite {
namespace {

// Compiled finds that one recordset keeps. A 33rd distinct condition text drops the other 32
// before it is added.
constexpr size_t kFindCacheLimit = 32;

}  // namespace

// Converts and keeps a value for the edit buffer.
static void SetBuffered(SqliteDatabase& database, EditBuffer& edit, const Field& field,
                        int32_t index, const Variant& value) {
    if (edit.mode == EditBuffer::Mode::kNone) {
        database.RaiseFailure(kErrUpdateWithoutAddNew,
                              "Update or CancelUpdate without AddNew or Edit.");
    }
    // Converting into a local first means that a value that does not fit the field's type raises
    // without touching what the buffer already holds.
    Variant converted;
    if (!ConvertVariant(value, field.type, converted)) {
        database.RaiseFailure(kErrConversion, "Data type conversion error.");
    }
    edit.values[index] = std::move(converted);
    edit.changed[index] = true;
}

// Binds the changed values from 1 on; returns the next free index.
static int BindChanged(sqlite3_stmt* statement, const EditBuffer& edit,
                       const std::vector<Field>& fields) {
    // SQLite numbers parameters from 1, and unchanged fields use up no number. With fields 0 and 2
    // of three changed, they bind as 1 and 2 and the result is 3, where the caller goes on with
    // the key or rowid.
    int next = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (edit.changed[i]) BindValue(statement, next++, edit.values[i], fields[i].type);
    }
    return next;
}

// Ends an AddNew or Edit: the place in `writes` for the compiled write that stores it, or null
// when there is nothing to store (an edit that changed nothing).
static Statement* FinishEdit(SqliteDatabase& database, EditBuffer& edit,
                             std::map<std::string, Statement>& writes) {
    if (edit.mode == EditBuffer::Mode::kNone) {
        database.RaiseFailure(kErrUpdateWithoutAddNew,
                              "Update or CancelUpdate without AddNew or Edit.");
    }
    Statement* write = nullptr;
    if (edit.mode == EditBuffer::Mode::kAdd || edit.AnyChanged()) {
        // The place is an empty Statement the first time a set of changed fields is seen, and the
        // caller compiles into it. Map entries do not move, so the pointer stays valid until the
        // map is cleared.
        write = &writes[edit.ChangedKey()];  // the key holds the mode
    }
    // Only the mode is reset. The values and changed flags stay, because the caller still binds
    // from them, and a write that fails afterwards leaves no edit open.
    edit.mode = EditBuffer::Mode::kNone;
    return write;
}

// Runs a bound write as part of the database's write group.
static void StepWrite(SqliteDatabase& database, sqlite3_stmt* write) {
    database.BeginWrite();
    int rc = sqlite3_step(write);
    // The reset comes before the result is judged, so a failed write is no longer active when
    // Raise commits the group. The code from the step was saved in rc.
    sqlite3_reset(write);
    if (rc != SQLITE_DONE) database.Raise(rc);
    database.EndWrite();
}

// The condition with its literals taken out, and its compiled find: from `finds` (emptied when
// full), or compiled from `select(text)` the first time. Finds that differ only in their
// literals share one statement.
template <typename Select>
static sqlite3_stmt* CompiledFind(SqliteDatabase& database, std::map<std::string, Statement>& finds,
                                  std::string_view condition, TranslatedSql& translated,
                                  Select select) {
    TranslateOptions options;
    options.extractLiterals = true;
    translated = TranslateSql(condition, options);
    auto it = finds.find(translated.text);
    if (it == finds.end()) {
        // Clearing finalizes the statements handed out earlier, so a caller must finish with the
        // returned pointer before the next find.
        if (finds.size() >= kFindCacheLimit) finds.clear();
        Statement prepared = database.Prepare(select(translated.text));
        it = finds.emplace(translated.text, std::move(prepared)).first;
    }
    // SQLite refuses to bind to a statement that was stepped and not reset, and the callers bind
    // right after this.
    sqlite3_reset(it->second.get());
    return it->second.get();
}

QueryRecordset::QueryRecordset(SqliteDatabase& database, Statement statement, std::string name,
                               std::string sql, std::vector<Variant> bindings, bool readOnly)
    : database_(database),
      statement_(std::move(statement)),
      sql_(std::move(sql)),
      bindings_(std::move(bindings)),
      readOnly_(readOnly) {
    name_ = std::move(name);
    // The first row is fetched before the fields are described, so that a column without a
    // declared type, such as an expression, can take its type from the stored value.
    Step();
    sqlite3_stmt* s = statement_.get();
    const int columns = sqlite3_column_count(s);
    for (int i = 0; i < columns; ++i) {
        const char* columnName = sqlite3_column_name(s, i);
        fields_.push_back(Field{columnName ? columnName : "", FieldTypeOf(s, i, stepped_), i, {}});
    }
    if (readOnly_) return;
    // New rows go to the one table that all fields come from.
    for (int i = 0; i < columns; ++i) {
        const char* table = sqlite3_column_table_name(s, i);
        const char* origin = sqlite3_column_origin_name(s, i);
        // SQLite gives no table or origin for an expression. A join fails too: after a column of
        // A, a column of B does not match the quoted name kept so far. An empty originTable_ is
        // what makes AddNew and Edit refuse, whatever originColumns_ already holds.
        if (!table || !origin || (i > 0 && originTable_ != QuoteName(table))) {
            originTable_.clear();
            return;
        }
        originName_ = table;
        originTable_ = QuoteName(table);
        // One entry is added per result column, so a position in originColumns_ is also a field
        // index. Edit and Update depend on this.
        originColumns_.push_back(origin);
    }
}

void QueryRecordset::Step() {
    int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) {
        stepped_ = true;
    } else if (rc == SQLITE_DONE) {
        stepped_ = false;
    } else {
        stepped_ = false;
        database_.Raise(rc);
    }
}

int32_t QueryRecordset::AbsolutePosition() const {
    // A found record comes from a separate query, so its place in this result is unknown.
    if (found_) return -1;
    return stepped_ ? position_ : -1;
}

int32_t QueryRecordset::GetRows(int32_t count, RowBlock& into) {
    const int32_t fields = FieldCount();
    StartBlock(into, count);
    // A found record is delivered first, then the cursor's own rows from where it stood. With the
    // cursor on row 3, asking for three rows gives the found record, row 3 and row 4.
    if (found_ && count > 0) {
        for (int32_t f = 0; f < fields; ++f) into.values[f] = foundValues_[f];
        into.rows = 1;
        found_ = false;
    }
    sqlite3_stmt* s = statement_.get();
    while (into.rows < count && stepped_) {
        // Rows lie one after another in a flat array: with 4 fields, row 2 starts at value 8. The
        // cast makes the product size_t wide.
        Variant* row = &into.values[static_cast<size_t>(into.rows) * fields];
        for (int32_t f = 0; f < fields; ++f) ReadColumn(s, f, fields_[f].type, row[f]);
        ++into.rows;
        ++position_;
        Step();
    }
    return into.rows;
}

void QueryRecordset::MoveNext() {
    if (found_) {
        // Leaving a found record only uncovers the cursor's row, which the find did not move.
        found_ = false;
        return;
    }
    if (!stepped_) database_.RaiseFailure(kErrNoCurrentRecord, "No current record.");
    ++position_;
    Step();
}

Variant QueryRecordset::GetFieldValue(int32_t index) {
    const Field& field = GetField(index);
    // An open edit hides the record, and a found record hides the cursor's row.
    if (edit_.mode != EditBuffer::Mode::kNone) return edit_.values[index];
    if (found_) return foundValues_[index];
    if (!stepped_) database_.RaiseFailure(kErrNoCurrentRecord, "No current record.");
    Variant value;
    ReadColumn(statement_.get(), index, field.type, value);
    return value;
}

void QueryRecordset::SetFieldValue(int32_t index, const Variant& value) {
    SetBuffered(database_, edit_, GetField(index), index, value);
}

void QueryRecordset::ReadOnlyFailure() {
    database_.RaiseFailure(kErrReadOnly, "Cannot update. Database or object is read-only.");
}

void QueryRecordset::AddNew() {
    if (readOnly_ || originTable_.empty()) ReadOnlyFailure();
    edit_.Start(EditBuffer::Mode::kAdd, {}, fields_.size());
}

void QueryRecordset::Edit() {
    if (readOnly_ || originTable_.empty()) ReadOnlyFailure();
    if (!found_ && !stepped_) database_.RaiseFailure(kErrNoCurrentRecord, "No current record.");
    // The key is looked up once per recordset. keys_ ends up empty when the table has no usable
    // key or the result lacks part of it.
    if (!keysKnown_) {
        keysKnown_ = true;
        TableDef table = database_.GetTableDef(originName_);
        const Index* key = RowKey(table);
        for (const std::string& name : key ? key->fields : std::vector<std::string>{}) {
            auto it = std::find_if(originColumns_.begin(), originColumns_.end(),
                                   [&](const std::string& column) {
                                       return strcasecmp(column.c_str(), name.c_str()) == 0;
                                   });
            if (it == originColumns_.end()) {
                // Part of a key could match several rows. For a key of OrderID and LineNo with
                // only OrderID in the result, the position already collected is dropped and the
                // edit is refused.
                keys_.clear();
                break;
            }
            keys_.push_back(static_cast<int32_t>(it - originColumns_.begin()));
        }
    }
    if (keys_.empty()) {
        database_.RaiseFailure(
            kErrReadOnly, "Cannot update: the query does not hold the key of " + originName_ + ".");
    }
    std::vector<Variant> current(fields_.size());
    for (size_t f = 0; f < fields_.size(); ++f) current[f] = GetFieldValue(static_cast<int32_t>(f));
    // The key is copied apart from the buffer, so an edit that changes an ID from 5 to 6 still
    // looks for 5 in its WHERE part.
    editedKey_.clear();
    for (int32_t k : keys_) editedKey_.push_back(current[k]);
    edit_.Start(EditBuffer::Mode::kEdit, current, fields_.size());
}

void QueryRecordset::Update() {
    // Must be read before FinishEdit, which resets the mode.
    const bool adding = edit_.mode == EditBuffer::Mode::kAdd;
    Statement* slot = FinishEdit(database_, edit_, writes_);
    if (!slot) return;
    Statement& write = *slot;
    if (!write) {
        if (adding) {
            write = database_.Prepare(
                InsertText(originTable_, originColumns_, edit_.changed, QuoteName));
        } else {
            write = database_.Prepare(UpdateText(originTable_, originColumns_, edit_.changed,
                                                 KeyCondition(originColumns_, keys_, QuoteName),
                                                 QuoteName));
        }
    }
    sqlite3_reset(write.get());
    // The changed values come first in the text and the key condition last: two changed fields
    // take 1 and 2, and a single key field takes 3. The loop must follow the order of keys_, from
    // which the condition was built.
    int next = BindChanged(write.get(), edit_, fields_);
    if (!adding) {
        for (size_t k = 0; k < keys_.size(); ++k) {
            BindValue(write.get(), next++, editedKey_[k], fields_[keys_[k]].type);
        }
    }
    StepWrite(database_, write.get());
    // A found record is a copy, so the new values are carried into it for later reads.
    if (!adding && found_) edit_.KeepChanged(foundValues_);
}

bool QueryRecordset::FindFirst(std::string_view condition) {
    TranslatedSql translated;
    sqlite3_stmt* find =
        CompiledFind(database_, finds_, condition, translated, [&](const std::string& text) {
            // The whole query is searched again as a subquery, from its start and not from the
            // cursor. Its own parameters stand before those of the condition, so bindings_ must be
            // bound first and the extracted literals after them.
            return "SELECT * FROM (" + sql_ + ") WHERE (" + text + ") LIMIT 1";
        });
    int next = 1;
    for (const Variant& value : bindings_) BindValue(find, next++, value, 0);
    for (const Binding& binding : translated.bindings) {
        BindValue(find, next++, binding.literal, 0);
    }
    int rc = sqlite3_step(find);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(find);
        // A miss leaves found_ and foundValues_ alone, so the record that was current stays
        // current.
        noMatch_ = true;
        return false;
    }
    if (rc != SQLITE_ROW) {
        sqlite3_reset(find);
        database_.Raise(rc);
    }
    foundValues_.resize(fields_.size());
    for (size_t f = 0; f < fields_.size(); ++f) {
        // The columns must be read before the reset, which ends access to the row.
        ReadColumn(find, static_cast<int>(f), fields_[f].type, foundValues_[f]);
    }
    sqlite3_reset(find);
    found_ = true;
    noMatch_ = false;
    return true;
}

TableDynaset::TableDynaset(SqliteDatabase& database, std::string table, std::string name)
    : database_(database), tableName_(table), table_(QuoteName(table)) {
    name_ = std::move(name);
    // This statement is never stepped; it serves only for the column names and declared types.
    Statement columns = database_.Prepare("SELECT * FROM " + table_);
    const int count = sqlite3_column_count(columns.get());
    for (int i = 0; i < count; ++i) {
        fields_.push_back(Field{
            sqlite3_column_name(columns.get(), i), FieldTypeOf(columns.get(), i, false), i, {}});
    }
    // A column may shadow one of the rowid's names.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const Field& field : fields_) taken |= strcasecmp(field.name.c_str(), candidate) == 0;
        // In a table with a column called rowid, that name would mean the column, so _rowid_ is
        // tried next and then oid.
        if (!taken) {
            rowid_name_ = candidate;
            break;
        }
    }
    if (rowid_name_.empty()) {
        database_.RaiseFailure(kErrReadOnly, "The table's rows cannot be told apart.");
    }
    const std::string select = "SELECT " + rowid_name_ + ", * FROM " + table_;
    first_ = database_.Prepare(select + " ORDER BY " + rowid_name_ + " LIMIT 1");
    // Each move is a fresh search for the next greater rowid, so no cursor stays open between rows
    // and gaps do not matter: with rowids 1, 4 and 9, moving on from 4 finds 9.
    next_ = database_.Prepare(select + " WHERE " + rowid_name_ + " > ?1 ORDER BY " + rowid_name_ +
                              " LIMIT 1");
    values_.resize(fields_.size());
    hasRow_ = Load(first_.get());
}

// Runs a bound statement for at most one row and makes it current. Column 0 is the rowid, so field
// f is column f + 1. Without a row, rowid_ and values_ keep their contents, and the statement is
// reset in every outcome, ready for its next binding.
bool TableDynaset::Load(sqlite3_stmt* statement) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        rowid_ = sqlite3_column_int64(statement, 0);
        for (size_t f = 0; f < fields_.size(); ++f) {
            ReadColumn(statement, static_cast<int>(f + 1), fields_[f].type, values_[f]);
        }
    }
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) database_.Raise(rc);
    return rc == SQLITE_ROW;
}

void TableDynaset::RequireCurrent() const {
    if (!hasRow_) database_.RaiseFailure(kErrNoCurrentRecord, "No current record.");
}

int32_t TableDynaset::GetRows(int32_t count, RowBlock& into) {
    const int32_t fields = FieldCount();
    StartBlock(into, count);
    while (into.rows < count && hasRow_) {
        Variant* row = &into.values[static_cast<size_t>(into.rows) * fields];
        // Copied, not moved: MoveNext reads the next row into the same values_.
        for (int32_t f = 0; f < fields; ++f) row[f] = values_[f];
        ++into.rows;
        MoveNext();
    }
    return into.rows;
}

int32_t TableDynaset::AbsolutePosition() const {
    if (!hasRow_) return -1;
    // A negative position means not yet counted. The count of smaller rowids gives a position from
    // zero: with rowids 1, 4 and 9, the row 9 is at 2. It is worked out only when asked for, since
    // it costs a scan over the rows before.
    if (position_ < 0) {
        Statement count =
            database_.Prepare("SELECT count(*) FROM " + table_ + " WHERE " + rowid_name_ + " < ?1");
        sqlite3_bind_int64(count.get(), 1, rowid_);
        int rc = sqlite3_step(count.get());
        if (rc != SQLITE_ROW) database_.Raise(rc);
        position_ = static_cast<int32_t>(sqlite3_column_int64(count.get(), 0));
    }
    return position_;
}

void TableDynaset::MoveNext() {
    RequireCurrent();
    sqlite3_bind_int64(next_.get(), 1, rowid_);
    hasRow_ = Load(next_.get());
    // A known position is counted on; an unknown one stays unknown until AbsolutePosition needs
    // it.
    if (position_ >= 0) ++position_;
}

Variant TableDynaset::GetFieldValue(int32_t index) {
    GetField(index);
    if (edit_.mode != EditBuffer::Mode::kNone) return edit_.values[index];
    RequireCurrent();
    return values_[index];
}

void TableDynaset::SetFieldValue(int32_t index, const Variant& value) {
    SetBuffered(database_, edit_, GetField(index), index, value);
}

void TableDynaset::AddNew() {
    edit_.Start(EditBuffer::Mode::kAdd, {}, fields_.size());
}

void TableDynaset::Edit() {
    RequireCurrent();
    edit_.Start(EditBuffer::Mode::kEdit, values_, fields_.size());
}

void TableDynaset::Update() {
    const bool adding = edit_.mode == EditBuffer::Mode::kAdd;
    Statement* slot = FinishEdit(database_, edit_, writes_);
    if (!slot) return;
    Statement& write = *slot;
    if (!write) {
        std::vector<std::string> names;
        for (const Field& field : fields_) names.push_back(field.name);
        std::string text =
            adding ? InsertText(table_, names, edit_.changed, QuoteName)
                   : UpdateText(table_, names, edit_.changed, rowid_name_ + "=?", QuoteName);
        // After UpsertBy has agreed, an insert that meets an existing key updates that record
        // instead. With key ID and a changed Name, the text ends in ON CONFLICT("ID") DO UPDATE
        // SET "Name"=excluded."Name", where excluded is the row that was to be inserted. Fields
        // not set keep their stored values, and if only key fields were set the clause is DO
        // NOTHING.
        if (adding && !upsertKeys_.empty()) {
            std::string keys, sets;
            for (int32_t k : upsertKeys_) keys += (keys.empty() ? "" : ",") + QuoteName(names[k]);
            for (size_t i = 0; i < names.size(); ++i) {
                if (!edit_.changed[i] || std::find(upsertKeys_.begin(), upsertKeys_.end(),
                                                   static_cast<int32_t>(i)) != upsertKeys_.end()) {
                    continue;
                }
                const std::string name = QuoteName(names[i]);
                sets += (sets.empty() ? "" : ",") + name + "=excluded." + name;
            }
            text += " ON CONFLICT(" + keys + ") DO " +
                    (sets.empty() ? "NOTHING" : "UPDATE SET " + sets);
        }
        write = database_.Prepare(text);
    }
    sqlite3_reset(write.get());
    int next = BindChanged(write.get(), edit_, fields_);
    if (!adding) sqlite3_bind_int64(write.get(), next, rowid_);
    StepWrite(database_, write.get());
    // An edit brings the copy of the current row up to date; an added record does not become
    // current.
    if (!adding) edit_.KeepChanged(values_);
}

// Tells whether AddNew and Update may stand in for finding a record by these fields and editing
// it, and if so switches later inserts to that form. On false nothing changes, and the caller has
// to find the record itself.
bool TableDynaset::UpsertBy(const std::vector<int32_t>& keys) {
    // An insert that meets its key still runs insert triggers and may count an AUTOINCREMENT
    // sequence on, which a found record that is edited never does.
    Statement triggers = database_.Prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE "
        "NOCASE UNION ALL SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 "
        "COLLATE NOCASE AND sql LIKE '%AUTOINCREMENT%'");
    sqlite3_bind_text(triggers.get(), 1, tableName_.c_str(), -1, SQLITE_TRANSIENT);
    // Two rows come back, the count of triggers and then the count of AUTOINCREMENT tables, and
    // either one above zero refuses. The LIKE also matches the word elsewhere in the table's SQL,
    // which merely refuses more often.
    while (sqlite3_step(triggers.get()) == SQLITE_ROW) {
        if (sqlite3_column_int(triggers.get(), 0) != 0) return false;
    }
    // The keys must be exactly the fields of a unique index that is not partial, for the
    // conflict to find the record.
    Statement partial =
        database_.Prepare("SELECT count(*) FROM pragma_index_list(?1) WHERE name = ?2 AND partial");
    for (const Index& index : database_.GetTableDef(tableName_).indexes) {
        // Equal sizes plus every index field being among the keys make the two sets the same in
        // any order: an index on A and B accepts keys B, A but not A alone.
        if (!index.unique || index.fields.size() != keys.size()) continue;
        bool all = true;
        for (const std::string& field : index.fields) {
            all = all && std::any_of(keys.begin(), keys.end(), [&](int32_t k) {
                      return strcasecmp(fields_[k].name.c_str(), field.c_str()) == 0;
                  });
        }
        // The statement is shared by all passes of the loop and must be reset before it is bound
        // to the next index.
        sqlite3_reset(partial.get());
        sqlite3_bind_text(partial.get(), 1, tableName_.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(partial.get(), 2, index.name.c_str(), -1, SQLITE_TRANSIENT);
        if (!all || sqlite3_step(partial.get()) != SQLITE_ROW ||
            sqlite3_column_int(partial.get(), 0) != 0) {
            continue;
        }
        upsertKeys_ = keys;
        // Inserts compiled earlier lack the conflict clause, and their cache key does not tell the
        // two forms apart.
        writes_.clear();
        return true;
    }
    return false;
}

bool TableDynaset::FindFirst(std::string_view condition) {
    TranslatedSql translated;
    sqlite3_stmt* find =
        CompiledFind(database_, finds_, condition, translated, [&](const std::string& text) {
            return "SELECT " + rowid_name_ + ", * FROM " + table_ + " WHERE (" + text + ") LIMIT 1";
        });
    int next = 1;
    for (const Binding& binding : translated.bindings) {
        BindValue(find, next++, binding.literal, 0);
    }
    // A miss leaves the current record as it was.
    if (Load(find)) {
        hasRow_ = true;
        // The found row really becomes current, so MoveNext goes on from its rowid, and its
        // position has to be counted anew.
        position_ = -1;
        noMatch_ = false;
        return true;
    }
    noMatch_ = true;
    return false;
}

}  // namespace dbengine::sqlite
