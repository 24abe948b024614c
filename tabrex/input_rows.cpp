#include <strings.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/crc_exception.h"
#include "common/options.h"
#include "common/top_level.h"
#include "platform/dbengine/constants.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/querydef.h"
#include "tabrex/engine_error.h"
#include "tabrex/formats/csv.h"
#include "tabrex/formats/escapes.h"
#include "tabrex/formats/hooks.h"
#include "tabrex/formats/resolve.h"
#include "tabrex/input.h"
#include "tabrex/input_batch.h"
#include "tabrex/input_converters.h"
#include "tabrex/input_keys.h"
#include "tabrex/input_statements.h"
#include "tabrex/input_table.h"
#include "tabrex/output.h"
#include "tabrex/query_text.h"
#include "tabrex/row_progress.h"
#include "tabrex/session.h"
#include "tabrex/settings/settings.h"

namespace {

using dbengine::EngineFailure;
using dbengine::Recordset;
using dbengine::Variant;

constexpr int32_t kNone = -1;
// The rows whose values type the columns of a table the import makes.
constexpr size_t kSampledRows = 100;
// Rows that a data source may take together.
constexpr int32_t kHeldRows = 500;
// Keyed rows that a database stores together as one set.
constexpr size_t kKeyedSetRows = 5000;

// A type name that can stand in a statement as it is ("int4", "double precision").
bool IsPlainTypeName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == ' ';
    });
}

// The transaction of the scope table: rolled back unless the import commits it.
class TableTransaction {
  public:
    explicit TableTransaction(dbengine::Workspace* workspace) : workspace_(workspace) {
        if (workspace_) workspace_->BeginTrans();
    }
    ~TableTransaction() {
        if (!workspace_) return;
        try {
            workspace_->Rollback();
        } catch (const dbengine::EngineFailure&) {
        }
    }
    void Rollback() {
        if (!workspace_) return;
        dbengine::Workspace* workspace = std::exchange(workspace_, nullptr);
        workspace->Rollback();
    }
    void Commit() {
        if (!workspace_) return;
        dbengine::Workspace* workspace = std::exchange(workspace_, nullptr);
        workspace->CommitTrans();
    }

  private:
    dbengine::Workspace* workspace_;
};

// The index of the field called `name` (any case), or kNone.
int32_t FieldByName(const Recordset& recordset, std::string_view name) {
    for (const dbengine::Field& field : recordset.Fields()) {
        if (field.name.size() == name.size() &&
            strncasecmp(field.name.data(), name.data(), name.size()) == 0) {
            return field.ordinalPosition;
        }
    }
    return kNone;
}

// The index of the field at ordinal `position`, or kNone when the recordset has fewer fields.
int32_t FieldAtPosition(const Recordset& recordset, int32_t position) {
    for (const dbengine::Field& field : recordset.Fields()) {
        if (field.ordinalPosition == position) return field.ordinalPosition;
    }
    return kNone;
}

// The time of the run, to the second, as the engine's date value.
double RunTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    double date = 0;
    dbengine::ParseDate(text, date);
    return date;
}

// The next line that is not empty; false at the end of the input.
bool NextLine(FILE* in, std::string& line) {
    const TransferSettings& settings = Settings();
    while (Hooks().ReadLine(in, settings.rowDelim, line)) {
        if (!line.empty()) return true;
    }
    return false;
}

class Import {
  public:
    Import() : settings_(Settings()), session_(Session()) {}

    void Run(FILE* in, std::optional<std::string> firstLine);

  private:
    // The first line, from the caller or the input; false when there is none.
    bool TakeFirstLine(FILE* in, std::optional<std::string>& firstLine, std::string& line);
    // With "cr*eate", a table the target names and the database lacks is made from the names
    // row and the rows after it, which are kept for the row loop; true when it read the names.
    bool CreateMissingTable(FILE* in, std::optional<std::string>& firstLine, std::string& line);
    // Everything before the first row: false when there is no line at all.
    bool Prepare(FILE* in, std::optional<std::string> firstLine, std::string& line);
    // Splits `line`, and the lines after it that a quoted value spans, into `fields`.
    int32_t SplitRecord(FILE* in, RowValues& fields, std::string& line);
    // The next row into the values (a kept row first); false at the end of the input.
    bool ReadRow(FILE* in, std::string& line);
    bool ReadRowFromInput(FILE* in, std::string& line);
    // The row loop; returns the error that ended it, or null.
    CRCException* StoreRows(FILE* in, std::string& line);
    void Synchronize();
    void TakeTarget();
    void FindKeys();
    void MapColumns(int32_t columns);
    void MapKeys();
    void PrepareStatements();

    void StoreRow();
    // Message 32 for the value of `column` that its field refused, and its report with ignore.
    CRCException* RefusedValue(const EngineFailure& failure, size_t column);
    void ReportSkipped(CRCException* error);
    // Sends the added rows the recordset holds; a failing one is reported with its own line.
    // Returns its error without ignore, else null.
    CRCException* SendHeld();
    // `error` (the last error) once the rows before it are sent: an earlier row's failure takes
    // its place without ignore; with ignore theirs are printed first, in the order of the lines.
    CRCException* AfterHeld(CRCException* error);
    // A keyed row's statements: the update, and the insert for when it finds no row.
    // With merged keyed rows also what their group's statement needs.
    struct KeyedRow {
        int64_t line;
        std::string update;  // empty: nothing but the keys to set
        std::string insert;
        std::string key;            // its WHERE text
        std::vector<char> written;  // the columns it writes
        std::string values;         // their literals
        // For keyed rows stored as one set: the written columns' values as texts.
        std::vector<std::string> texts;
        std::vector<char> nulls;
    };
    void StoreKeyed(const KeyedRow& row);
    // Sends the keyed rows that wait, together where the data source takes that.
    CRCException* SendKeyed();
    // Where the rows from `begin` that one statement can merge end: they write the same columns
    // and no key comes twice (a row must see the one before it with its key).
    static size_t MergedRunEnd(const std::vector<KeyedRow>& rows, size_t begin);
    // Sends rows [begin, end) as one text; a failing text is sent again row by row, so that the
    // rows before a failing one stay stored.
    CRCException* SendKeyedRun(const std::vector<KeyedRow>& rows, size_t begin, size_t end);
    // Whether the keys tell rows apart, so that a group's merge cannot differ from its rows
    // sent one by one: a second row with an existing key fails the group instead.
    bool KeysAreUnique() const;
    // A merge casts every value to its field's type by name.
    bool EveryFieldHasSourceType() const;
    // Rows [begin, end) as the database's keyed rows, which store them as one set.
    dbengine::KeyedRows KeyedSet(const std::vector<KeyedRow>& rows, size_t begin, size_t end) const;
    // The current row's written values as texts, for a keyed set.
    void KeyedSetValues(KeyedRow& row) const;
    // The row's values that their field types refuse are the row's error, or with ignore are
    // reported and left out of the row's statements (a key value is always the row's error).
    void ScreenStatementValues();
    void StoreRecord(bool adding);
    void StoreByStatements();
    void Execute(const std::string& sql);
    void CheckFieldCount() const;

    TransferSettings& settings_;
    EngineSession& session_;
    std::unique_ptr<Recordset> recordset_;
    std::optional<dbengine::TableDef> tableDef_;
    std::string table_;
    std::vector<std::string> keys_;
    RowValues names_;
    RowValues values_;
    int32_t columns_ = 0;
    int64_t line_ = 0;
    int32_t hold_ = 1;
    std::vector<int64_t> heldLines_;      // the line of each row the recordset holds
    std::vector<KeyedRow> keyed_;         // keyed rows that wait to be sent
    bool mergeKeyed_ = false;             // keyed rows go as one MERGE per group
    bool keyedSets_ = false;              // keyed rows go to the database as sets
    bool upserts_ = false;                // keyed rows go to the recordset as upserts
    std::vector<int32_t> fieldOfColumn_;  // the column map
    std::vector<int32_t> columnOfField_;
    std::vector<char> mapped_;
    std::vector<char> updateMapped_;  // the column map without the key columns
    std::vector<char> rowMapped_;     // the maps for the current row's statements
    std::vector<char> rowUpdateMapped_;
    std::vector<Converter> converters_;
    std::vector<int32_t> keyColumns_;
    int32_t highestKey_ = kNone;
    int32_t timestampField_ = kNone;
    Variant timestamp_;
    std::vector<RowValues> sampled_;  // rows read to type a new table, not yet stored
    std::vector<int64_t> sampledLines_;
    StatementShape shape_;
    std::unique_ptr<StatementBatch> batch_;
    std::string where_;
    std::string statement_;
    Variant value_;
};

void Import::TakeTarget() {
    if (settings_.query.empty()) {
        const char* target = GetRequiredOption("tab*le");
        if (!target) target = GetRequiredOption("q*uery");
        if (!target) target = TakeArg(1, nullptr);
        if (target) settings_.query = target;
    }
    if (settings_.query.empty()) throw MakeError(29);
    table_ = TableNameOf(settings_.query);
}

void Import::FindKeys() {
    if (!settings_.updateList && !settings_.synchronize) return;
    if (settings_.updateList && !settings_.updateList->empty()) {
        SplitList(keys_, *settings_.updateList);
        return;
    }
    try {
        tableDef_ = session_.database->GetTableDef(table_);
    } catch (const EngineFailure&) {
        throw MakeError(201, table_);
    }
    KeyFieldsOf(*tableDef_, keys_);
}

void Import::MapColumns(int32_t columns) {
    const bool named = settings_.names != 0;
    fieldOfColumn_.assign(columns, kNone);
    columnOfField_.assign(recordset_->FieldCount(), kNone);
    converters_.assign(columns, nullptr);
    shape_.names.assign(columns, std::string());
    shape_.types.assign(columns, 0);
    for (int32_t i = 0; i < columns; ++i) {
        int32_t field = kNone;
        if (named) {
            if (names_.text[i].empty()) continue;
            field = FieldByName(*recordset_, names_.text[i]);
            if (field == kNone && !settings_.ignore) {
                throw MakeError(24, names_.text[i], recordset_->Name());
            }
        } else {
            field = FieldAtPosition(*recordset_, i);
            if (field == kNone && !settings_.ignore) throw MakeError(24, "", recordset_->Name());
            if (field != kNone) names_.text[i] = recordset_->GetField(field).name;
        }
        if (field == kNone) continue;
        const dbengine::Field& info = recordset_->GetField(field);
        fieldOfColumn_[i] = field;
        columnOfField_[field] = i;
        converters_[i] = ConverterFor(info.type);
        shape_.types[i] = info.type;
    }
    mapped_.assign(columns, 0);
    for (int32_t i = 0; i < columns; ++i) mapped_[i] = fieldOfColumn_[i] != kNone;
}

void Import::MapKeys() {
    for (const std::string& key : keys_) {
        int32_t field = FieldByName(*recordset_, key);
        if (field == kNone) {
            if (settings_.ignore && !settings_.synchronize) {
                keys_.clear();
                keyColumns_.clear();
                break;
            }
            throw MakeError(24, key, recordset_->Name());
        }
        // A key the file does not hold cannot find the row it updates.
        if (columnOfField_[field] == kNone) throw MakeError(26, key, recordset_->Name());
        keyColumns_.push_back(columnOfField_[field]);
    }
    highestKey_ = kNone;
    for (int32_t column : keyColumns_) highestKey_ = std::max(highestKey_, column);
    updateMapped_ = mapped_;
    for (int32_t column : keyColumns_) updateMapped_[column] = 0;
}

// Names for the statement texts: the recordset's own, quoted as the data source reads them.
void Import::PrepareStatements() {
    const char quote = session_.database->IdentifierQuote();
    shape_.sourceTypes.assign(shape_.names.size(), std::string());
    for (size_t i = 0; i < shape_.names.size(); ++i) {
        if (fieldOfColumn_[i] == kNone) continue;
        const dbengine::Field& field = recordset_->GetField(fieldOfColumn_[i]);
        shape_.names[i] = QuoteIdentifier(field.name, quote);
        if (IsPlainTypeName(field.sourceType)) shape_.sourceTypes[i] = field.sourceType;
    }
    shape_.keyColumns = keyColumns_;
    if (!tableDef_) {
        try {
            tableDef_ = session_.database->GetTableDef(table_);
        } catch (const EngineFailure&) {
        }
    }
    shape_.table = tableDef_ ? QuoteIdentifier(tableDef_->name, quote) : table_;
    mergeKeyed_ = session_.odbcTarget && session_.odbcSyntax == kOdbcSyntaxOff &&
                  !keyColumns_.empty() && session_.database->RunsStatementsTogether() &&
                  KeysAreUnique() && EveryFieldHasSourceType();
    shape_.apostropheDates = session_.odbcSyntax != kOdbcSyntaxOff || session_.odbcTarget;
    // Upserts where the recordset finds the record by its key as FindFirst would.
    if (!session_.odbcTarget && session_.batchSize == 0 && !keyColumns_.empty() &&
        !recordset_->IsEOF()) {
        std::vector<int32_t> keyFields;
        for (int32_t column : keyColumns_) keyFields.push_back(fieldOfColumn_[column]);
        upserts_ = recordset_->UpsertBy(keyFields);
    }
    // Sets where the database stores them as the statements would, row by row.
    keyedSets_ = session_.odbcTarget && session_.odbcSyntax == kOdbcSyntaxOff &&
                 session_.batchSize == 0 && !keyColumns_.empty();
    if (keyedSets_) {
        std::vector<KeyedRow> probe(1);
        probe[0].written = mapped_;
        keyedSets_ = session_.database->StoresKeyedRows(KeyedSet(probe, 0, 0));
    }
    if (timestampField_ != kNone && session_.odbcTarget) {
        // Rows written by statements get the run's time too, so that synchronize keeps them.
        shape_.timestampName = QuoteIdentifier(recordset_->GetField(timestampField_).name, quote);
        shape_.timestampValue.clear();
        AppendSqlValue(shape_.timestampValue, dbengine::kTypeDate,
                       dbengine::DateText(timestamp_.number), false, shape_.apostropheDates);
        // A timestamp column of the file would name the field twice.
        int32_t column = columnOfField_[timestampField_];
        if (column != kNone) mapped_[column] = updateMapped_[column] = 0;
    }
}

void Import::CheckFieldCount() const {
    if (values_.size() != static_cast<size_t>(columns_) && !settings_.ignore) {
        throw MakeError(22, static_cast<long>(values_.size()), static_cast<long>(columns_));
    }
}

void Import::Execute(const std::string& sql) {
    session_.database->Execute(sql, dbengine::kSqlPassThrough);
}

CRCException* Import::RefusedValue(const EngineFailure& failure, size_t column) {
    const std::string& text = values_.text[column];
    return WrapError(EngineError(failure), 32, recordset_->GetField(fieldOfColumn_[column]).name,
                     EncodeEscapes(text.data(), text.size(), '\r', '\n', '\\'));
}

void Import::ReportSkipped(CRCException* error) {
    WriteMessage(settings_.log, *AfterHeld(WrapError(error, 23, static_cast<long>(line_),
                                                     ShortenForMessage(settings_.query))));
}

CRCException* Import::SendHeld() {
    if (!keyed_.empty()) return SendKeyed();
    while (recordset_->AddedWaiting() > 0) {
        try {
            recordset_->SendAdded();
        } catch (const EngineFailure& failure) {
            const size_t failed = heldLines_.size() - recordset_->AddedWaiting() - 1;
            const long line = static_cast<long>(heldLines_[failed]);
            heldLines_.erase(heldLines_.begin(), heldLines_.begin() + failed + 1);
            CRCException* error =
                WrapError(EngineError(failure), 23, line, ShortenForMessage(settings_.query));
            if (!settings_.ignore) return error;
            WriteMessage(settings_.log, *error);
        }
    }
    heldLines_.clear();
    return nullptr;
}

CRCException* Import::AfterHeld(CRCException* error) {
    if (heldLines_.empty() && keyed_.empty()) return error;
    const CRCException kept = *error;
    if (CRCException* earlier = SendHeld()) return earlier;
    *error = kept;
    return error;
}

void Import::ScreenStatementValues() {
    rowMapped_ = mapped_;
    rowUpdateMapped_ = updateMapped_;
    const size_t count = std::min(values_.size(), static_cast<size_t>(columns_));
    for (size_t i = 0; i < count; ++i) {
        if (fieldOfColumn_[i] == kNone || !UsesIntegerRule(shape_.types[i])) continue;
        try {
            converters_[i](values_.text[i], values_.Null(i), value_);
        } catch (const EngineFailure& failure) {
            CRCException* error = RefusedValue(failure, i);
            const bool key = std::find(keyColumns_.begin(), keyColumns_.end(),
                                       static_cast<int32_t>(i)) != keyColumns_.end();
            if (!settings_.ignore || key) throw error;
            ReportSkipped(error);
            rowMapped_[i] = rowUpdateMapped_[i] = 0;
        }
    }
}

void Import::StoreRecord(bool adding) {
    CheckFieldCount();
    const std::vector<char>& fields = adding ? mapped_ : updateMapped_;
    const size_t count = std::min(values_.size(), static_cast<size_t>(columns_));
    if (adding) {
        recordset_->AddNew();
    } else {
        recordset_->Edit();
    }
    bool anything = false;
    for (size_t i = 0; i < count; ++i) {
        if (!fields[i]) continue;
        const int32_t field = fieldOfColumn_[i];
        try {
            converters_[i](values_.text[i], values_.Null(i), value_);
            recordset_->SetFieldValue(field, value_);
            anything = true;
        } catch (const EngineFailure& failure) {
            CRCException* error = RefusedValue(failure, i);
            if (!settings_.ignore) {
                recordset_->CancelUpdate();
                throw error;
            }
            ReportSkipped(error);
        }
    }
    if (timestampField_ != kNone) {
        recordset_->SetFieldValue(timestampField_, timestamp_);
        anything = true;
    }
    if (anything) {
        recordset_->Update();
        if (static_cast<size_t>(recordset_->AddedWaiting()) > heldLines_.size()) {
            heldLines_.push_back(line_);
        }
    } else {
        recordset_->CancelUpdate();
    }
}

void Import::StoreByStatements() {
    CheckFieldCount();
    ScreenStatementValues();
    where_.clear();
    if (!keyColumns_.empty()) BuildWhere(shape_, values_, where_);
    statement_.clear();
    if (batch_) {
        BuildInsert(shape_, values_, rowMapped_, where_, statement_);
        statement_ += ';';
        batch_->Add(statement_);
        statement_.clear();
        // Without keys every row is a new one.
        if (!where_.empty() && BuildUpdate(shape_, values_, rowUpdateMapped_, where_, statement_)) {
            statement_ += ';';
            batch_->Add(statement_);
        }
        return;
    }
    dbengine::Database& database = *session_.database;
    if (session_.odbcSyntax != kOdbcSyntaxOff) {
        // Insert first; the insert adds nothing when the key is there, then update.
        BuildInsert(shape_, values_, rowMapped_, where_, statement_);
        statement_ += ';';
        bool inserted = false;
        try {
            Execute(statement_);
            inserted = database.RecordsAffected() > 0;
        } catch (const EngineFailure&) {
        }
        if (inserted) return;
        statement_.clear();
        if (BuildUpdate(shape_, values_, rowUpdateMapped_, where_, statement_)) Execute(statement_);
        return;
    }
    KeyedRow row{line_, {}, {}, {}, {}, {}, {}, {}};
    if (BuildUpdate(shape_, values_, rowUpdateMapped_, where_, row.update)) {
        row.update += ';';
    } else {
        row.update.clear();
    }
    BuildInsert(shape_, values_, rowMapped_, where_, row.insert);
    row.insert += ';';
    if (!database.RunsStatementsTogether()) {
        StoreKeyed(row);
        return;
    }
    if (mergeKeyed_ || keyedSets_) {
        row.key = where_;
        row.written = WrittenColumns(values_, rowMapped_);
    }
    if (keyedSets_) {
        KeyedSetValues(row);
    } else if (mergeKeyed_) {
        AppendValueList(shape_, values_, rowMapped_, row.values);
    }
    keyed_.push_back(std::move(row));
}

void Import::StoreKeyed(const KeyedRow& row) {
    if (!row.update.empty()) {
        Execute(row.update);
        if (session_.database->RecordsAffected() > 0) return;
    }
    Execute(row.insert);
}

CRCException* Import::SendKeyed() {
    std::vector<KeyedRow> rows;
    rows.swap(keyed_);
    for (size_t begin = 0; begin < rows.size();) {
        const size_t end = mergeKeyed_ || keyedSets_ ? MergedRunEnd(rows, begin) : rows.size();
        if (CRCException* error = SendKeyedRun(rows, begin, end)) return error;
        begin = end;
    }
    return nullptr;
}

size_t Import::MergedRunEnd(const std::vector<KeyedRow>& rows, size_t begin) {
    std::unordered_set<std::string_view> keys;
    size_t end = begin;
    while (end < rows.size() && rows[end].written == rows[begin].written &&
           keys.insert(rows[end].key).second) {
        ++end;
    }
    return end;
}

CRCException* Import::SendKeyedRun(const std::vector<KeyedRow>& rows, size_t begin, size_t end) {
    if (keyedSets_) {
        const dbengine::KeyedRows set = KeyedSet(rows, begin, end);
        dbengine::Database& database = *session_.database;
        if (database.StoresKeyedRows(set) && database.StoreKeyedRows(set)) return nullptr;
    }
    const bool merged = mergeKeyed_ && !keyedSets_;
    std::string text;
    if (keyedSets_) {
        // Row by row below.
    } else if (merged) {
        std::vector<std::string_view> values;
        for (size_t i = begin; i < end; ++i) values.push_back(rows[i].values);
        BuildMerge(shape_, rows[begin].written, values, text);
    } else {
        // The insert adds nothing where the update found the key, as when each goes alone.
        for (size_t i = begin; i < end; ++i) {
            if (!rows[i].update.empty()) text += rows[i].update + '\r';
            text += rows[i].insert + '\r';
        }
    }
    if (!keyedSets_ && session_.database->ExecuteTogether(text)) return nullptr;
    bool failed = false;
    for (size_t i = begin; i < end; ++i) {
        try {
            StoreKeyed(rows[i]);
        } catch (const EngineFailure& failure) {
            failed = true;
            CRCException* error =
                WrapError(EngineError(failure), 23, static_cast<long>(rows[i].line),
                          ShortenForMessage(settings_.query));
            if (!settings_.ignore) return error;
            WriteMessage(settings_.log, *error);
        }
    }
    // Rows that go one by one but not merged: the data source does not take the form.
    if (merged && !failed) mergeKeyed_ = false;
    return nullptr;
}

dbengine::KeyedRows Import::KeyedSet(const std::vector<KeyedRow>& rows, size_t begin,
                                     size_t end) const {
    dbengine::KeyedRows set;
    set.table = tableDef_ ? tableDef_->name : table_;
    const std::vector<char>& written = rows[begin].written;
    for (size_t i = 0; i < written.size(); ++i) {
        if (!written[i]) continue;
        if (std::find(keyColumns_.begin(), keyColumns_.end(), static_cast<int32_t>(i)) !=
            keyColumns_.end()) {
            set.keys.push_back(static_cast<int32_t>(set.columns.size()));
        }
        set.columns.push_back(recordset_->GetField(fieldOfColumn_[i]).name);
    }
    if (!shape_.timestampName.empty()) {
        set.columns.push_back(recordset_->GetField(timestampField_).name);
    }
    for (size_t r = begin; r < end; ++r) {
        set.values.insert(set.values.end(), rows[r].texts.begin(), rows[r].texts.end());
        set.nulls.insert(set.nulls.end(), rows[r].nulls.begin(), rows[r].nulls.end());
    }
    return set;
}

void Import::KeyedSetValues(KeyedRow& row) const {
    // The values as the statements' literals give them to the data source.
    for (size_t i = 0; i < row.written.size(); ++i) {
        if (!row.written[i]) continue;
        const int16_t type = shape_.types[i];
        const bool text = type == dbengine::kTypeText || type == dbengine::kTypeMemo;
        const bool null = values_.Null(i) || (!text && values_.text[i].empty());
        row.nulls.push_back(null);
        if (null) {
            row.texts.emplace_back();
        } else if (type == dbengine::kTypeBoolean) {
            row.texts.emplace_back(IntegerRuleIsTrue(values_.text[i]) ? "true" : "false");
        } else {
            row.texts.push_back(values_.text[i]);
        }
    }
    if (!shape_.timestampName.empty()) {
        row.texts.push_back(dbengine::DateText(timestamp_.number));
        row.nulls.push_back(0);
    }
}

bool Import::EveryFieldHasSourceType() const {
    for (size_t i = 0; i < mapped_.size(); ++i) {
        if (mapped_[i] && shape_.sourceTypes[i].empty()) return false;
    }
    return true;
}

bool Import::KeysAreUnique() const {
    if (!tableDef_) return false;
    auto isKey = [&](const std::string& name) {
        for (int32_t column : keyColumns_) {
            if (strcasecmp(recordset_->GetField(fieldOfColumn_[column]).name.c_str(),
                           name.c_str()) == 0) {
                return true;
            }
        }
        return false;
    };
    for (const dbengine::Index& index : tableDef_->indexes) {
        if (index.unique && !index.fields.empty() &&
            std::all_of(index.fields.begin(), index.fields.end(), isKey)) {
            return true;
        }
    }
    return false;
}

void Import::StoreRow() {
    if (session_.batchSize == 0 && (keyColumns_.empty() || recordset_->IsEOF())) {
        StoreRecord(true);
        return;
    }
    if (static_cast<int32_t>(values_.size()) <= highestKey_) {
        throw MakeError(25, static_cast<int>(highestKey_), ShortenForMessage(settings_.query));
    }
    if (session_.odbcTarget) {
        StoreByStatements();
        return;
    }
    if (keyColumns_.empty() || upserts_) {
        StoreRecord(true);
        return;
    }
    where_.clear();
    BuildWhere(shape_, values_, where_);
    StoreRecord(!recordset_->FindFirst(where_));
}

int32_t Import::SplitRecord(FILE* in, RowValues& fields, std::string& line) {
    FormatHooks& hooks = Hooks();
    int32_t count = hooks.SplitRow(fields, line);
    if (!fields.openQuote) return count;
    const int64_t unclosed = JoinQuotedLines(in, line);
    count = hooks.SplitRow(fields, line);
    if (unclosed == 0) return count;
    // The value runs to the end of the input; that is never taken silently.
    CRCException* error = MakeError(43, static_cast<long>(unclosed));
    if (!settings_.ignore) throw error;
    WriteMessage(settings_.log, *AfterHeld(error));
    return count;
}

bool Import::ReadRow(FILE* in, std::string& line) {
    if (!sampled_.empty()) {
        values_ = std::move(sampled_.front());
        line_ = sampledLines_.front();
        sampled_.erase(sampled_.begin());
        sampledLines_.erase(sampledLines_.begin());
        return true;
    }
    return ReadRowFromInput(in, line);
}

bool Import::ReadRowFromInput(FILE* in, std::string& line) {
    if (!NextLine(in, line)) return false;
    line_ = Reading().linesRead;
    SplitRecord(in, values_, line);
    return true;
}

bool Import::TakeFirstLine(FILE* in, std::optional<std::string>& firstLine, std::string& line) {
    if (firstLine) {
        line = std::move(*firstLine);
        firstLine.reset();
    } else if (!Hooks().ReadLine(in, settings_.rowDelim, line)) {
        return false;
    }
    line_ = Reading().linesRead;
    return true;
}

bool Import::CreateMissingTable(FILE* in, std::optional<std::string>& firstLine,
                                std::string& line) {
    // A query names no table to make.
    if (TableNameOf(settings_.query) != settings_.query) return false;
    try {
        session_.database->GetTableDef(settings_.query);
        return false;
    } catch (const EngineFailure&) {
    }
    if (settings_.names == 0) throw MakeError(45, settings_.query);
    if (!TakeFirstLine(in, firstLine, line)) return false;
    columns_ = SplitRecord(in, names_, line);
    while (sampled_.size() < kSampledRows && ReadRowFromInput(in, line)) {
        sampled_.push_back(values_);
        sampledLines_.push_back(line_);
    }
    const char quote = session_.database->IdentifierQuote();
    session_.database->Execute(CreateTableText(settings_.query, names_, sampled_, quote),
                               dbengine::kSqlPassThrough);
    return true;
}

bool Import::Prepare(FILE* in, std::optional<std::string> firstLine, std::string& line) {
    TakeTarget();
    const bool namesRead = settings_.create && CreateMissingTable(in, firstLine, line);
    FindKeys();
    recordset_ = OpenSource(37, false);

    const bool named = settings_.names != 0;
    if (!namesRead) {
        if (!TakeFirstLine(in, firstLine, line)) return false;
        columns_ = SplitRecord(in, named ? names_ : values_, line);
    }
    const FixedColumns& fixed = settings_.fixedColumns;
    if (settings_.format == FormatKind::kFixed && fixed.allNamed && !fixed.columns.empty()) {
        // The names come from the column list; the first line is a header.
        settings_.names = 1;
        names_.clear();
        for (const FixedColumn& column : fixed.columns) names_.Append(*column.name, false);
        columns_ = static_cast<int32_t>(names_.size());
    }
    if (settings_.names == 0) names_.text.assign(columns_, std::string());
    MapColumns(columns_);

    if (!settings_.timestampField.empty()) {
        timestamp_ = Variant::Date(RunTime());
        timestampField_ = FieldByName(*recordset_, settings_.timestampField);
        if (timestampField_ == kNone && (!settings_.ignore || settings_.synchronize)) {
            throw MakeError(24, settings_.timestampField, recordset_->Name());
        }
    }
    MapKeys();
    PrepareStatements();
    return true;
}

CRCException* Import::StoreRows(FILE* in, std::string& line) {
    // Without names the first line's values are the first row; otherwise the next line is.
    bool pending = settings_.names == 0;
    RowProgress progress(in, true);
    for (;;) {
        CRCException* rowError = nullptr;
        try {
            if (!pending && !ReadRow(in, line)) return SendHeld();
            pending = false;
            StoreRow();
            progress.Row();
            if ((hold_ > 1 && (recordset_->AddedWaiting() >= hold_ || recordset_->AddedFull())) ||
                keyed_.size() >= (keyedSets_ ? kKeyedSetRows : static_cast<size_t>(kHeldRows))) {
                if (CRCException* failed = SendHeld()) return failed;
            }
            continue;
        } catch (...) {
            const CaughtFailure failure = CatchFailure();
            // Any other failure ends the loop as it is; past a line beyond the limit no next
            // line can be found, and the message has its line number.
            if (failure.unknown || Reading().overLimit) return AfterHeld(failure.error);
            rowError = AfterHeld(WrapError(failure.error, 23, static_cast<long>(line_),
                                           ShortenForMessage(settings_.query)));
        }
        if (!settings_.ignore) return rowError;
        progress.Clear();
        WriteMessage(settings_.log, *rowError);
    }
}

void Import::Synchronize() {
    const char quote = session_.database->IdentifierQuote();
    // Every row the file carried holds the run's time now; a row without a time was not
    // carried either.
    const std::string stamp = QuoteIdentifier(recordset_->GetField(timestampField_).name, quote);
    std::string sql = "DELETE * FROM " + shape_.table + " WHERE " + stamp + " < ";
    AppendSqlValue(sql, dbengine::kTypeDate, dbengine::DateText(timestamp_.number), false,
                   session_.odbcSyntax != kOdbcSyntaxOff);
    sql += " OR " + stamp + " IS NULL";
    session_.database->Execute(sql);
}

void Import::Run(FILE* in, std::optional<std::string> firstLine) {
    std::string line;
    if (!Prepare(in, std::move(firstLine), line)) return;

    TableTransaction transaction(
        settings_.transactions == TransactionScope::kTable ? session_.workspace : nullptr);
    if (session_.batchSize != 0 && session_.odbcTarget) {
        batch_ = std::make_unique<StatementBatch>(*session_.database, session_.batchSize);
    }
    if (session_.batchSize == 0) hold_ = recordset_->HoldAdded(kHeldRows);
    CRCException* rowError = StoreRows(in, line);
    // The pending statements go first: the deletion must see the rows they write.
    if (batch_) batch_->Flush();
    if (!rowError && settings_.synchronize && timestampField_ != kNone && !keyColumns_.empty()) {
        Synchronize();
    }
    if (rowError) {
        transaction.Rollback();
        throw rowError;
    }
    transaction.Commit();
}

}  // namespace

void ImportRows(FILE* in, std::optional<std::string> firstLine) {
    Import().Run(in, std::move(firstLine));
}
