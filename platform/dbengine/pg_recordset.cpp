#include "platform/dbengine/pg_recordset.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/write_text.h"

namespace dbengine::pg {
namespace {

// Added rows a group holds: as many as keep the server busy between groups, up to a few
// megabytes.
constexpr int32_t kGroupRows = 20000;
constexpr size_t kGroupBytes = 8 << 20;

// Whether COPY (text) TO STDOUT takes the text: a query that yields rows.
bool CopyTakes(std::string_view sql) {
    while (!sql.empty() &&
           (std::isspace(static_cast<unsigned char>(sql.front())) || sql.front() == '(')) {
        sql.remove_prefix(1);
    }
    for (const char* word : {"select", "with", "values", "table"}) {
        const size_t n = std::string_view(word).size();
        if (sql.size() > n && strncasecmp(sql.data(), word, n) == 0 &&
            !std::isalnum(static_cast<unsigned char>(sql[n])) && sql[n] != '_') {
            return true;
        }
    }
    return false;
}

// The line of a COPY's rows that failed, from the failure's context ("COPY t, line 7,
// column x: ..."); 0 when it names none.
size_t FailedCopyLine(const PGresult* failure) {
    const char* context = failure ? PQresultErrorField(failure, PG_DIAG_CONTEXT) : nullptr;
    if (!context) return 0;
    const char* at = std::strstr(context, ", line ");
    return at ? static_cast<size_t>(std::strtoul(at + 7, nullptr, 10)) : 0;
}

}  // namespace

PgRecordset::PgRecordset(PgDatabase& database, std::string name, std::string sql,
                         Parameters parameters, bool readOnly, std::string table,
                         std::string tableName)
    : database_(database),
      sql_(std::move(sql)),
      parameters_(std::move(parameters)),
      readOnly_(readOnly),
      table_(std::move(table)),
      tableName_(std::move(tableName)) {
    name_ = std::move(name);
}

PgRecordset::~PgRecordset() {
    if (stream_ == Stream::kCopy || stream_ == Stream::kRows) Abandon();
    if (group_ == Group::kOpen) {
        // Rows still waiting are dropped.
        database_.StoppedStreaming(this);
        PGconn* connection = database_.Reading();
        PQputCopyEnd(connection, "rows dropped");
        while (PGresult* result = PQgetResult(connection)) PQclear(result);
        Result undone(PQexec(connection,
                             "ROLLBACK TO SAVEPOINT quartet_rows; RELEASE SAVEPOINT quartet_rows"));
    }
}

void PgRecordset::SetColumns(std::vector<Column> columns) {
    columns_ = std::move(columns);
    fields_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        fields_.push_back(Field{column.name, FieldTypeOf(column.oid, column.modifier),
                                static_cast<int32_t>(i), database_.TypeName(column.oid)});
    }
    values_.assign(columns_.size(), Variant());
    texts_.assign(columns_.size(), std::string());
    nulls_ = std::make_unique<bool[]>(columns_.size() + 1);
}

void PgRecordset::TakeColumns(const PGresult* result) {
    std::vector<Column> columns;
    for (int i = 0; i < PQnfields(result); ++i) {
        columns.push_back(Column{PQfname(result, i), PQftype(result, i), PQfmod(result, i)});
    }
    SetColumns(std::move(columns));
}

void PgRecordset::Open(bool passThrough) {
    if (passThrough) {
        StartRowByRow(true);
        started_ = true;
        Fetch();
        return;
    }
    SetColumns(database_.Describe(sql_, parameters_.size()));
    if (readOnly_ || table_.empty()) {
        Begin();
        return;
    }
    // A table opened to add rows reads its rows only when asked: whether it has one is all it
    // needs to know now.
    Result probe = database_.Run(sql_ + " LIMIT 1", parameters_);
    hasRow_ = PQntuples(probe.get()) > 0;
}

void PgRecordset::Begin() {
    if (started_) return;
    started_ = true;
    if (columns_.empty()) {
        // Not a query: run it once for what it does.
        database_.Run(sql_, parameters_);
        Finished();
        return;
    }
    StartRows();
    Fetch();
}

void PgRecordset::StartRows() {
    if (!parameters_.empty() || !CopyTakes(sql_)) {
        StartRowByRow(false);
        return;
    }
    database_.BeginCommand();
    PGconn* connection = database_.Connection();
    // A closing ";" would end the query early, a closing comment would hide the ")".
    std::string_view query(sql_);
    while (!query.empty() &&
           (std::isspace(static_cast<unsigned char>(query.back())) || query.back() == ';')) {
        query.remove_suffix(1);
    }
    const std::string copy = "COPY (" + std::string(query) + "\n) TO STDOUT";
    Result started(PQexec(connection, copy.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        // Some queries COPY does not take; they go row by row.
        database_.CommandFailed();
        StartRowByRow(false);
        return;
    }
    stream_ = Stream::kCopy;
    database_.StartedReading(this);
}

void PgRecordset::StartRowByRow(bool passThrough) {
    database_.BeginCommand();
    PGconn* connection = database_.Connection();
    std::vector<const char*> values;
    for (const auto& value : parameters_) values.push_back(value ? value->c_str() : nullptr);
    const int sent =
        passThrough ? PQsendQuery(connection, sql_.c_str())
                    : PQsendQueryParams(connection, sql_.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
    if (!sent || !PQsetSingleRowMode(connection)) database_.RaiseConnection();
    stream_ = Stream::kRows;
    database_.StartedReading(this);
    if (!passThrough) return;
    // The first result describes the rows.
    PGresult* first = PQgetResult(connection);
    const ExecStatusType status = PQresultStatus(first);
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
        status != PGRES_EMPTY_QUERY) {
        Result failed(first);
        stream_ = Stream::kDone;
        database_.StoppedReading(this);
        try {
            database_.Raise(failed.get());
        } catch (const EngineFailure& failure) {
            database_.CommandFailed();
            throw;
        }
    }
    TakeColumns(first);
    if (status == PGRES_SINGLE_TUPLE) {
        pending_.emplace_back(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (PQgetisnull(first, 0, static_cast<int>(i))) {
                pending_.back()[i] = Variant::Null();
            } else {
                ReadValue(PQgetvalue(first, 0, static_cast<int>(i)), columns_[i].oid,
                          fields_[i].type, pending_.back()[i]);
            }
        }
    } else {
        Finished();
        while (PGresult* rest = PQgetResult(connection)) PQclear(rest);
    }
    PQclear(first);
}

void PgRecordset::Finished() {
    stream_ = Stream::kDone;
    database_.StoppedReading(this);
}

bool PgRecordset::ReadRow(std::vector<Variant>& into) {
    PGconn* connection = database_.Reading();
    if (stream_ == Stream::kCopy) {
        char* buffer = nullptr;
        const int length = PQgetCopyData(connection, &buffer, 0);
        if (length > 0) {
            std::string_view line(buffer, static_cast<size_t>(length));
            if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
            const bool whole = SplitCopyLine(line, columns_.size(), texts_.data(), nulls_.get());
            into.resize(columns_.size());
            for (size_t i = 0; i < columns_.size() && whole; ++i) {
                if (nulls_[i]) {
                    into[i] = Variant::Null();
                } else {
                    ReadValue(texts_[i], columns_[i].oid, fields_[i].type, into[i]);
                }
            }
            PQfreemem(buffer);
            if (!whole) Fail(kErrOdbcCallFailed, "ODBC--call failed. A row came incomplete.");
            return true;
        }
        if (length == -2) {
            Finished();
            database_.RaiseConnection();
        }
        // The end: the command's own outcome follows.
        Finished();
        Result failed;
        while (PGresult* result = PQgetResult(connection)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && !failed) {
                failed.reset(result);
            } else {
                PQclear(result);
            }
        }
        if (failed) {
            try {
                database_.Raise(failed.get());
            } catch (const EngineFailure&) {
                database_.CommandFailed();
                throw;
            }
        }
        return false;
    }
    if (stream_ != Stream::kRows) return false;
    PGresult* result = PQgetResult(connection);
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_SINGLE_TUPLE) {
        into.resize(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (PQgetisnull(result, 0, static_cast<int>(i))) {
                into[i] = Variant::Null();
            } else {
                ReadValue(PQgetvalue(result, 0, static_cast<int>(i)), columns_[i].oid,
                          fields_[i].type, into[i]);
            }
        }
        PQclear(result);
        return true;
    }
    Finished();
    Result last(result);
    Result failed;
    if (result && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) failed = std::move(last);
    while (PGresult* rest = PQgetResult(connection)) {
        if (!failed && PQresultStatus(rest) == PGRES_FATAL_ERROR) {
            failed.reset(rest);
        } else {
            PQclear(rest);
        }
    }
    if (failed) {
        try {
            database_.Raise(failed.get());
        } catch (const EngineFailure&) {
            database_.CommandFailed();
            throw;
        }
    }
    return false;
}

void PgRecordset::ReadRest() {
    std::vector<Variant> row;
    while (stream_ == Stream::kCopy || stream_ == Stream::kRows) {
        if (ReadRow(row)) pending_.push_back(row);
    }
}

void PgRecordset::Abandon() {
    if (stream_ != Stream::kCopy && stream_ != Stream::kRows) return;
    PGconn* connection = database_.Reading();
    if (PGcancel* cancel = PQgetCancel(connection)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
    if (stream_ == Stream::kCopy) {
        char* buffer = nullptr;
        while (PQgetCopyData(connection, &buffer, 0) > 0) PQfreemem(buffer);
    }
    Finished();
    database_.CommandFailed();
}

void PgRecordset::Fetch() {
    if (!pending_.empty()) {
        values_ = std::move(pending_.front());
        pending_.pop_front();
        hasRow_ = true;
        return;
    }
    hasRow_ = false;
    hasRow_ = ReadRow(values_);
}

const std::vector<Variant>& PgRecordset::Current() {
    if (found_) return foundValues_;
    Begin();
    if (!hasRow_) Fail(kErrNoCurrentRecord, "No current record.");
    return values_;
}

int32_t PgRecordset::GetRows(int32_t count, RowBlock& into) {
    const int32_t fields = FieldCount();
    StartBlock(into, count);
    Begin();
    while (into.rows < count && !IsEOF()) {
        const std::vector<Variant>& row = Current();
        std::copy(row.begin(), row.end(),
                  into.values.begin() + static_cast<size_t>(into.rows) * fields);
        ++into.rows;
        MoveNext();
    }
    return into.rows;
}

int32_t PgRecordset::AbsolutePosition() const {
    if (found_ || !hasRow_) return -1;
    return position_;
}

void PgRecordset::MoveNext() {
    if (found_) {
        found_ = false;
        return;
    }
    Begin();
    if (!hasRow_) Fail(kErrNoCurrentRecord, "No current record.");
    ++position_;
    Fetch();
}

Variant PgRecordset::GetFieldValue(int32_t index) {
    GetField(index);
    if (edit_.mode != EditBuffer::Mode::kNone) return edit_.values[index];
    return Current()[index];
}

void PgRecordset::SetFieldValue(int32_t index, const Variant& value) {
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

void PgRecordset::ReadOnlyFailure() {
    Fail(kErrReadOnly, "Cannot update. Database or object is read-only.");
}

void PgRecordset::AddNew() {
    if (readOnly_ || table_.empty()) ReadOnlyFailure();
    edit_.Start(EditBuffer::Mode::kAdd, {}, fields_.size());
}

void PgRecordset::Edit() {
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

void PgRecordset::Update() {
    if (edit_.mode == EditBuffer::Mode::kNone) {
        Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
    }
    const bool adding = edit_.mode == EditBuffer::Mode::kAdd;
    edit_.mode = EditBuffer::Mode::kNone;
    if (adding) {
        if (heldFirst_ == heldEnd_)
            heldFirst_ = heldEnd_ = streamEnd_ = replayEnd_ = heldBytes_ = 0;
        if (heldEnd_ == held_.size()) held_.emplace_back();
        HeldRow& row = held_[heldEnd_];
        row.key = edit_.ChangedKey();
        row.fields.clear();
        row.line.clear();
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (!edit_.changed[i]) continue;
            if (!row.fields.empty()) row.line += '\t';
            row.fields.push_back(static_cast<int32_t>(i));
            if (ParameterText(edit_.values[i], columns_[i].oid, scratch_)) {
                AppendCopyText(scratch_, row.line);
            } else {
                row.line += "\\N";
            }
        }
        row.line += '\n';
        heldBytes_ += row.line.size();
        ++heldEnd_;
        if (holdRows_ <= 1) {
            SendAdded();
        } else {
            StreamHeld();
        }
        return;
    }
    if (!edit_.AnyChanged()) return;
    std::vector<std::string> names;
    for (const Field& field : fields_) names.push_back(field.name);
    auto quote = [this](std::string_view name) { return database_.QuoteName(name); };
    Parameters values;
    std::string text;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!edit_.changed[i]) continue;
        if (ParameterText(edit_.values[i], columns_[i].oid, text)) {
            values.emplace_back(text);
        } else {
            values.emplace_back(std::nullopt);
        }
    }
    const std::vector<Variant>& current = Current();
    for (int32_t k : keys_) {
        if (ParameterText(current[k], columns_[k].oid, text)) {
            values.emplace_back(text);
        } else {
            values.emplace_back(std::nullopt);
        }
    }
    std::vector<bool> changed(edit_.changed.begin(), edit_.changed.end());
    database_.Run(
        NumberMarkers(UpdateText(table_, names, changed, KeyCondition(names, keys_, quote), quote)),
        values);
    edit_.KeepChanged(found_ ? foundValues_ : values_);
}

int32_t PgRecordset::HoldAdded(int32_t rows) {
    // Rows stream to the server as they come, so a group may be larger than asked.
    holdRows_ = rows > 1 ? std::max(rows, kGroupRows) : 1;
    return holdRows_;
}

std::string PgRecordset::CopyCommand(size_t row) const {
    const HeldRow& shape = held_[row];
    std::string command = "COPY " + table_ + "(";
    for (size_t p = 0; p < shape.fields.size(); ++p) {
        command += (p ? "," : "") + database_.QuoteName(fields_[shape.fields[p]].name);
    }
    return command + ") FROM STDIN";
}

void PgRecordset::StreamHeld() {
    const size_t row = heldEnd_ - 1;
    // A row of another shape, or one after an ended group, waits for SendAdded.
    if (!streams_ || held_[row].fields.empty() || group_ == Group::kStored ||
        group_ == Group::kFailed) {
        return;
    }
    if (group_ == Group::kOpen && (streamEnd_ != row || held_[heldFirst_].key != held_[row].key)) {
        return;
    }
    if (group_ == Group::kNone) {
        if (row != heldFirst_) return;
        database_.BeginImplicit();
        PGconn* connection = database_.Connection();
        Result saved(PQexec(connection, "SAVEPOINT quartet_rows"));
        if (PQresultStatus(saved.get()) != PGRES_COMMAND_OK) {
            streams_ = false;
            return;
        }
        Result started(PQexec(connection, CopyCommand(row).c_str()));
        if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
            // The rows go as SendAdded sends them, which names the failure with its row.
            Result undone(PQexec(
                connection, "ROLLBACK TO SAVEPOINT quartet_rows; RELEASE SAVEPOINT quartet_rows"));
            streams_ = false;
            return;
        }
        group_ = Group::kOpen;
        streamEnd_ = row;
        database_.StartedStreaming(this);
    }
    const std::string& line = held_[row].line;
    if (PQputCopyData(database_.Reading(), line.data(), static_cast<int>(line.size())) != 1) {
        EndStream();
        return;
    }
    streamEnd_ = row + 1;
}

void PgRecordset::EndStream() {
    if (group_ != Group::kOpen) return;
    database_.StoppedStreaming(this);
    PGconn* connection = database_.Reading();
    bool stored = PQputCopyEnd(connection, nullptr) == 1;
    failedLine_ = 0;
    while (PGresult* result = PQgetResult(connection)) {
        if (stored && PQresultStatus(result) != PGRES_COMMAND_OK) {
            stored = false;
            failedLine_ = FailedCopyLine(result);
        }
        PQclear(result);
    }
    Result ended(PQexec(connection, stored ? "RELEASE SAVEPOINT quartet_rows"
                                           : "ROLLBACK TO SAVEPOINT quartet_rows; "
                                             "RELEASE SAVEPOINT quartet_rows"));
    group_ = stored ? Group::kStored : Group::kFailed;
}

bool PgRecordset::CopyHeld(size_t first, size_t end) {
    lines_.clear();
    for (size_t r = first; r < end; ++r) lines_ += held_[r].line;
    Result failure;
    const bool copied = database_.CopyIn(CopyCommand(first), lines_, failure);
    failedLine_ = copied ? 0 : FailedCopyLine(failure.get());
    return copied;
}

void PgRecordset::AfterFailedCopy(size_t end) {
    const size_t line = failedLine_;
    replayEnd_ = end;
    if (line == 0 || heldFirst_ + line > end) return;
    if (line > 1) {
        const size_t before = heldFirst_ + line - 1;
        if (!database_.AllOrNothing([&] { return CopyHeld(heldFirst_, before); })) return;
        heldFirst_ = before;
    }
    replayEnd_ = heldFirst_ + 1;
}

void PgRecordset::InsertHeld(size_t row) {
    const HeldRow& held = held_[row];
    std::vector<std::string> names;
    for (const Field& field : fields_) names.push_back(field.name);
    std::vector<bool> changed(fields_.size(), false);
    for (int32_t field : held.fields) changed[field] = true;
    auto quote = [this](std::string_view name) { return database_.QuoteName(name); };
    std::vector<std::string> texts(held.fields.size());
    auto nulls = std::make_unique<bool[]>(held.fields.size() + 1);
    std::string_view line(held.line);
    line.remove_suffix(1);
    SplitCopyLine(line, held.fields.size(), texts.data(), nulls.get());
    Parameters values;
    for (size_t p = 0; p < texts.size(); ++p) {
        if (nulls[p]) {
            values.emplace_back(std::nullopt);
        } else {
            values.emplace_back(std::move(texts[p]));
        }
    }
    database_.Run(NumberMarkers(InsertText(table_, names, changed, quote)), values);
}

void PgRecordset::SendAdded() {
    if (group_ == Group::kOpen) EndStream();
    if (group_ == Group::kStored) heldFirst_ = streamEnd_;
    const bool failed = group_ == Group::kFailed;
    group_ = Group::kNone;
    if (failed) AfterFailedCopy(streamEnd_);
    for (;;) {
        // The rows of a failed group one by one, so that the rows before a failing one stay
        // stored; then a run of rows that set the same fields as one COPY, all or nothing.
        size_t end = heldFirst_ + 1;
        bool copied = false;
        if (heldFirst_ >= replayEnd_ && heldFirst_ < heldEnd_) {
            const std::string& key = held_[heldFirst_].key;
            while (end < heldEnd_ && held_[end].key == key) ++end;
            copied = end - heldFirst_ > 1 && !held_[heldFirst_].fields.empty() &&
                     database_.AllOrNothing([&] { return CopyHeld(heldFirst_, end); });
            if (!copied) {
                failedLine_ = end - heldFirst_ > 1 ? failedLine_ : 0;
                AfterFailedCopy(end);
            }
        }
        if (copied) {
            heldFirst_ = end;
            continue;
        }
        if (heldFirst_ >= heldEnd_) break;
        try {
            InsertHeld(heldFirst_);
        } catch (const EngineFailure&) {
            ++heldFirst_;
            database_.EndImplicit();
            throw;
        }
        ++heldFirst_;
    }
    heldFirst_ = heldEnd_ = streamEnd_ = replayEnd_ = heldBytes_ = 0;
}

bool PgRecordset::AddedFull() const {
    return heldBytes_ >= kGroupBytes;
}

bool PgRecordset::FindFirst(std::string_view condition) {
    TranslatedSql translated = TranslateSql(condition, database_.Dialect());
    const std::string source = table_.empty() ? "(" + sql_ + ") found" : table_;
    Result found = database_.Run(
        "SELECT * FROM " + source + " WHERE (" + translated.text + ") LIMIT 1", parameters_);
    if (PQntuples(found.get()) == 0) {
        noMatch_ = true;
        return false;
    }
    std::vector<Variant> row(columns_.size());
    for (size_t i = 0; i < columns_.size() && i < static_cast<size_t>(PQnfields(found.get()));
         ++i) {
        if (PQgetisnull(found.get(), 0, static_cast<int>(i))) {
            row[i] = Variant::Null();
        } else {
            ReadValue(PQgetvalue(found.get(), 0, static_cast<int>(i)), columns_[i].oid,
                      fields_[i].type, row[i]);
        }
    }
    foundValues_ = std::move(row);
    found_ = true;
    noMatch_ = false;
    return true;
}

}  // namespace dbengine::pg
