/*
 * Reads the rows of a PostgreSQL query in one pass and writes added and edited rows back. Open
 * describes the query and Fetch takes each row from pending_ or, when that is empty, from the
 * server through ReadRow; stream_ tells which protocol is running. Added rows are kept in held_ as
 * COPY text lines: StreamHeld feeds them to an open COPY as they come, EndStream closes it, and
 * SendAdded settles the outcome and sends what is left. A streamed row stays in held_ until its
 * COPY is known to have succeeded, because a failed group is sent again from there. The connection
 * is shared, so the database is told whenever a stream starts or stops.
 */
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
// 8 << 20 is 8,388,608 bytes, measured against the COPY text of the held rows, not their size in
// memory.
constexpr size_t kGroupBytes = 8 << 20;

// Whether COPY (text) TO STDOUT takes the text: a query that yields rows.
bool CopyTakes(std::string_view sql) {
    // Opening brackets are skipped too, so "((SELECT a FROM t) UNION ..." counts as a select.
    while (!sql.empty() &&
           (std::isspace(static_cast<unsigned char>(sql.front())) || sql.front() == '(')) {
        sql.remove_prefix(1);
    }
    for (const char* word : {"select", "with", "values", "table"}) {
        const size_t n = std::string_view(word).size();
        // The word must end there: "select*" matches, "selection" and "select_x" do not. The size
        // test comes first, so sql[n] exists.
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
    const char* context = failure ? Pq().PQresultErrorField(failure, PG_DIAG_CONTEXT) : nullptr;
    if (!context) return 0;
    const char* at = std::strstr(context, ", line ");
    return at ? static_cast<size_t>(std::strtoul(at + 7, nullptr, 10)) : 0;
}

}  // namespace

PgRecordset::PgRecordset(PgDatabase& database, std::string name, std::string sql,
                         Parameters parameters, bool readOnly, std::string table,
                         std::string tableName)
    : FetchedRecordset(database, std::move(name), std::move(sql), readOnly, std::move(table),
                       std::move(tableName)),
      database_(database),
      parameters_(std::move(parameters)) {}

// An unfinished read is cancelled, and an open COPY of added rows is undone rather than completed.
PgRecordset::~PgRecordset() {
    if (stream_ == Stream::kCopy || stream_ == Stream::kRows) Abandon();
    if (group_ == Group::kOpen) {
        // Rows still waiting are dropped.
        database_.StoppedStreaming(this);
        PGconn* connection = database_.Reading();
        // A message instead of null makes the server fail the COPY. Its results must then be taken
        // up to the null one before PQexec can run again.
        Pq().PQputCopyEnd(connection, "rows dropped");
        while (PGresult* result = Pq().PQgetResult(connection)) Pq().PQclear(result);
        // The failed COPY leaves the transaction aborted; going back to the savepoint makes it
        // usable again and keeps the work done before the group.
        Result undone(Pq().PQexec(
            connection, "ROLLBACK TO SAVEPOINT quartet_rows; RELEASE SAVEPOINT quartet_rows"));
    }
}

// Sizes everything that is indexed by column: fields_, values_, texts_ and nulls_ run parallel to
// columns_, so they must be rebuilt together and before a row is read.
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

// Serves pass-through texts, which Describe has not seen; a result without fields leaves no
// columns.
void PgRecordset::TakeColumns(const PGresult* result) {
    std::vector<Column> columns;
    for (int i = 0; i < Pq().PQnfields(result); ++i) {
        columns.push_back(
            Column{Pq().PQfname(result, i), Pq().PQftype(result, i), Pq().PQfmod(result, i)});
    }
    SetColumns(std::move(columns));
}

void PgRecordset::Open(bool passThrough) {
    if (passThrough) {
        StartRowByRow(true);
        // Marks the text as already run, so that ReadOnFirstUse does not run it a second time.
        started_ = true;
        Fetch();
        return;
    }
    SetColumns(database_.Describe(sql_, parameters_.size()));
    if (readOnly_ || table_.empty()) {
        ReadOnFirstUse();
        return;
    }
    // A table opened to add rows reads its rows only when asked: whether it has one is all it
    // needs to know now.
    Result probe = database_.Run(sql_ + " LIMIT 1", parameters_);
    // Only the presence of a row is kept. started_ stays false, so the query itself still runs
    // when ReadOnFirstUse is called.
    hasRow_ = Pq().PQntuples(probe.get()) > 0;
}

void PgRecordset::ReadOnFirstUse() {
    if (started_) return;
    // Set before anything runs: a text that fails is not run again by the next use.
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
    // COPY cannot carry parameters, so a query with any goes row by row.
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
    // "SELECT 1; " becomes "COPY (SELECT 1", a newline and ") TO STDOUT"; the newline ends a
    // trailing "--" comment.
    const std::string copy = "COPY (" + std::string(query) + "\n) TO STDOUT";
    Result started(Pq().PQexec(connection, copy.c_str()));
    // A query that is wrong in itself lands here as well; it fails again row by row, and that
    // failure is the one raised.
    if (Pq().PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        // Some queries COPY does not take; they go row by row.
        database_.CommandFailed();
        StartRowByRow(false);
        return;
    }
    stream_ = Stream::kCopy;
    database_.StartedReading(this);
}

// Sends the text and returns without waiting for all rows. A pass-through text goes by
// PQsendQuery, which allows several statements in one text; PQsendQueryParams allows one.
void PgRecordset::StartRowByRow(bool passThrough) {
    database_.BeginCommand();
    PGconn* connection = database_.Connection();
    std::vector<const char*> values;
    // The pointers refer to the strings in parameters_, and a null pointer stands for SQL NULL.
    for (const auto& value : parameters_) values.push_back(value ? value->c_str() : nullptr);
    const int sent = passThrough ? Pq().PQsendQuery(connection, sql_.c_str())
                                 : Pq().PQsendQueryParams(connection, sql_.c_str(),
                                                          static_cast<int>(values.size()), nullptr,
                                                          values.data(), nullptr, nullptr, 0);
    // Single-row mode can be chosen only between sending the query and taking its first result.
    if (!sent || !Pq().PQsetSingleRowMode(connection)) database_.RaiseConnection();
    stream_ = Stream::kRows;
    database_.StartedReading(this);
    if (!passThrough) return;
    // The first result describes the rows.
    PGresult* first = Pq().PQgetResult(connection);
    const ExecStatusType status = Pq().PQresultStatus(first);
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
        status != PGRES_EMPTY_QUERY) {
        // Takes ownership, so the result is cleared when the failure is thrown. The stream is
        // marked done first, so the destructor does not try to cancel it.
        Result failed(first);
        stream_ = Stream::kDone;
        database_.StoppedReading(this);
        RaiseFailedCommand(failed.get());
    }
    TakeColumns(first);
    // In single-row mode the result that describes the columns also carries the first row; it
    // waits in pending_ for Fetch.
    if (status == PGRES_SINGLE_TUPLE) {
        pending_.emplace_back(columns_.size());
        ReadResultRow(first, columns_.size(), pending_.back());
    } else {
        // No row came. The remaining results are taken up to the null one, since the connection
        // accepts no new command before that.
        Finished();
        while (PGresult* rest = Pq().PQgetResult(connection)) Pq().PQclear(rest);
    }
    Pq().PQclear(first);
}

// Only records the end; it takes no results off the connection.
void PgRecordset::Finished() {
    stream_ = Stream::kDone;
    database_.StoppedReading(this);
}

// `into` must already have `count` elements, and `count` must not exceed the number of columns.
void PgRecordset::ReadResultRow(const PGresult* result, size_t count,
                                std::vector<Variant>& into) const {
    for (size_t i = 0; i < count; ++i) {
        // PQgetvalue gives an empty string for NULL, so only this test tells NULL from empty text.
        if (Pq().PQgetisnull(result, 0, static_cast<int>(i))) {
            into[i] = Variant::Null();
        } else {
            ReadValue(Pq().PQgetvalue(result, 0, static_cast<int>(i)), columns_[i].oid,
                      fields_[i].type, into[i]);
        }
    }
}

void PgRecordset::RaiseFailedCommand(const PGresult* failed) {
    // The failure is read before CommandFailed drains the connection and undoes the command.
    try {
        database_.Raise(failed);
    } catch (const EngineFailure&) {
        database_.CommandFailed();
        throw;
    }
}

// Waits for one row of whichever stream is running. The end and a failure both mark the stream
// done before the remaining results are taken, so a further call returns false.
bool PgRecordset::ReadRow(std::vector<Variant>& into) {
    PGconn* connection = database_.Reading();
    if (stream_ == Stream::kCopy) {
        char* buffer = nullptr;
        // With 0 as last argument the call blocks: it returns the length of a row, -1 at the end
        // of the COPY or -2 on an error.
        const int length = Pq().PQgetCopyData(connection, &buffer, 0);
        if (length > 0) {
            std::string_view line(buffer, static_cast<size_t>(length));
            if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
            // `line` points into the buffer, so it has to be split into texts_ before PQfreemem.
            const bool whole = SplitCopyLine(line, columns_.size(), texts_.data(), nulls_.get());
            into.resize(columns_.size());
            for (size_t i = 0; i < columns_.size() && whole; ++i) {
                if (nulls_[i]) {
                    into[i] = Variant::Null();
                } else {
                    ReadValue(texts_[i], columns_[i].oid, fields_[i].type, into[i]);
                }
            }
            Pq().PQfreemem(buffer);
            if (!whole) Fail(kErrOdbcCallFailed, "ODBC--call failed. A row came incomplete.");
            return true;
        }
        if (length == -2) {
            Finished();
            database_.RaiseConnection();
        }
        // The end: the command's own outcome follows.
        Finished();
        // A query can fail after it has delivered rows. The first failing result is kept for the
        // message, and the others are cleared.
        Result failed;
        while (PGresult* result = Pq().PQgetResult(connection)) {
            if (Pq().PQresultStatus(result) != PGRES_COMMAND_OK && !failed) {
                failed.reset(result);
            } else {
                Pq().PQclear(result);
            }
        }
        if (failed) RaiseFailedCommand(failed.get());
        return false;
    }
    if (stream_ != Stream::kRows) return false;
    PGresult* result = Pq().PQgetResult(connection);
    const ExecStatusType status = Pq().PQresultStatus(result);
    if (status == PGRES_SINGLE_TUPLE) {
        into.resize(columns_.size());
        ReadResultRow(result, columns_.size(), into);
        Pq().PQclear(result);
        return true;
    }
    Finished();
    Result last(result);
    Result failed;
    // PQresultStatus reports a fatal error for a null result, which here only means that no
    // results are left; hence the test of `result`.
    if (result && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) failed = std::move(last);
    while (PGresult* rest = Pq().PQgetResult(connection)) {
        if (!failed && Pq().PQresultStatus(rest) == PGRES_FATAL_ERROR) {
            failed.reset(rest);
        } else {
            Pq().PQclear(rest);
        }
    }
    if (failed) RaiseFailedCommand(failed.get());
    return false;
}

// ReadRow marks the stream done at its end, which stops the loop. Each row is copied because `row`
// is reused.
void PgRecordset::ReadRest() {
    std::vector<Variant> row;
    while (stream_ == Stream::kCopy || stream_ == Stream::kRows) {
        if (ReadRow(row)) pending_.push_back(row);
    }
}

// The cancel is a request that may come too late, so its outcome is ignored and a COPY is still
// read until it yields no more rows.
void PgRecordset::Abandon() {
    if (stream_ != Stream::kCopy && stream_ != Stream::kRows) return;
    PGconn* connection = database_.Reading();
    if (PGcancel* cancel = Pq().PQgetCancel(connection)) {
        char error[256];
        Pq().PQcancel(cancel, error, sizeof error);
        Pq().PQfreeCancel(cancel);
    }
    if (stream_ == Stream::kCopy) {
        char* buffer = nullptr;
        while (Pq().PQgetCopyData(connection, &buffer, 0) > 0) Pq().PQfreemem(buffer);
    }
    Finished();
    database_.CommandFailed();
}

void PgRecordset::Fetch() {
    // Rows read ahead precede whatever is still on the connection, so taking them first keeps the
    // server's order.
    if (!pending_.empty()) {
        values_ = std::move(pending_.front());
        pending_.pop_front();
        hasRow_ = true;
        return;
    }
    // Cleared first, so that a throw from ReadRow leaves no current row.
    hasRow_ = false;
    hasRow_ = ReadRow(values_);
}

// Turns the changed fields into one COPY line: with fields 0 and 2 set to "a" and null, the line
// is a, a tab, \N and a newline, and row.fields is 0, 2.
void PgRecordset::StoreAdded(const std::string& key) {
    // With nothing waiting, the indexes return to 0 and the entries of held_ are used again with
    // their string buffers.
    if (heldFirst_ == heldEnd_) heldFirst_ = heldEnd_ = streamEnd_ = replayEnd_ = heldBytes_ = 0;
    if (heldEnd_ == held_.size()) held_.emplace_back();
    HeldRow& row = held_[heldEnd_];
    row.key = key;
    row.fields.clear();
    row.line.clear();
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!edit_.changed[i]) continue;
        // Tests the fields and not the line, since a first value that is empty adds no text but
        // still needs a tab after it.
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
}

// The parameters are the changed values in field order, then the key values: with fields 1 and 3
// changed and key field 0 they are 1, 3, 0. The markers in the statement must come in that same
// order.
void PgRecordset::StoreEdited(const std::string&) {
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
    // Key values come from Current(), not edit_, so a changed key field still finds the row by its
    // earlier value.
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
}

int32_t PgRecordset::HoldAdded(int32_t rows) {
    // Rows stream to the server as they come, so a group may be larger than asked.
    holdRows_ = rows > 1 ? std::max(rows, kGroupRows) : 1;
    return holdRows_;
}

// Names only the fields the row sets, so the server fills the other columns with their defaults.
// Every line sent under this command must have the same fields.
std::string PgRecordset::CopyCommand(size_t row) const {
    const HeldRow& shape = held_[row];
    std::string command = "COPY " + table_ + "(";
    for (size_t p = 0; p < shape.fields.size(); ++p) {
        command += (p ? "," : "") + database_.QuoteName(fields_[shape.fields[p]].name);
    }
    return command + ") FROM STDIN";
}

// Must follow StoreAdded's ++heldEnd_, as it takes the last entry. Returning early loses nothing:
// the row stays held until SendAdded.
void PgRecordset::StreamHeld() {
    const size_t row = heldEnd_ - 1;
    // A row of another shape, or one after an ended group, waits for SendAdded.
    if (!streams_ || held_[row].fields.empty() || group_ == Group::kStored ||
        group_ == Group::kFailed) {
        return;
    }
    // The streamed rows must stay an unbroken run with one set of fields. With keys A, A, B, A the
    // first two stream; B differs, and the last A is refused because streamEnd_ is still 2 while
    // its index is 3.
    if (group_ == Group::kOpen && (streamEnd_ != row || held_[heldFirst_].key != held_[row].key)) {
        return;
    }
    if (group_ == Group::kNone) {
        // Only the first held row opens a group, so that streamed rows are always [heldFirst_,
        // streamEnd_).
        if (row != heldFirst_) return;
        database_.BeginImplicit();
        PGconn* connection = database_.Connection();
        // The savepoint lets a failed group be undone without losing earlier work in the
        // transaction.
        Result saved(Pq().PQexec(connection, "SAVEPOINT quartet_rows"));
        if (Pq().PQresultStatus(saved.get()) != PGRES_COMMAND_OK) {
            streams_ = false;
            return;
        }
        Result started(Pq().PQexec(connection, CopyCommand(row).c_str()));
        if (Pq().PQresultStatus(started.get()) != PGRES_COPY_IN) {
            // The rows go as SendAdded sends them, which names the failure with its row.
            Result undone(Pq().PQexec(
                connection, "ROLLBACK TO SAVEPOINT quartet_rows; RELEASE SAVEPOINT quartet_rows"));
            streams_ = false;
            return;
        }
        group_ = Group::kOpen;
        streamEnd_ = row;
        database_.StartedStreaming(this);
    }
    const std::string& line = held_[row].line;
    if (Pq().PQputCopyData(database_.Reading(), line.data(), static_cast<int>(line.size())) != 1) {
        // streamEnd_ has not moved, so this row does not count as part of the group and is sent
        // later.
        EndStream();
        return;
    }
    streamEnd_ = row + 1;
}

void PgRecordset::EndStream() {
    if (group_ != Group::kOpen) return;
    database_.StoppedStreaming(this);
    PGconn* connection = database_.Reading();
    // Null ends the COPY normally; whether the rows were accepted shows only in the results that
    // follow.
    bool stored = Pq().PQputCopyEnd(connection, nullptr) == 1;
    failedLine_ = 0;
    while (PGresult* result = Pq().PQgetResult(connection)) {
        if (stored && Pq().PQresultStatus(result) != PGRES_COMMAND_OK) {
            stored = false;
            failedLine_ = FailedCopyLine(result);
        }
        Pq().PQclear(result);
    }
    // Releasing keeps the rows as part of the transaction; rolling back removes the whole group.
    // heldFirst_ is left for SendAdded to move.
    Result ended(Pq().PQexec(connection, stored ? "RELEASE SAVEPOINT quartet_rows"
                                                : "ROLLBACK TO SAVEPOINT quartet_rows; "
                                                  "RELEASE SAVEPOINT quartet_rows"));
    group_ = stored ? Group::kStored : Group::kFailed;
}

// The rows must all set the same fields as `first`, whose shape gives the command. On failure
// failedLine_ counts from `first`, starting at 1.
bool PgRecordset::CopyHeld(size_t first, size_t end) {
    lines_.clear();
    for (size_t r = first; r < end; ++r) lines_ += held_[r].line;
    Result failure;
    const bool copied = database_.CopyIn(CopyCommand(first), lines_, failure);
    failedLine_ = copied ? 0 : FailedCopyLine(failure.get());
    return copied;
}

void PgRecordset::AfterFailedCopy(size_t end) {
    // Copied because CopyHeld below overwrites failedLine_.
    const size_t line = failedLine_;
    replayEnd_ = end;
    // An unknown line, or one beyond the group, leaves replayEnd_ at `end`, so all its rows go one
    // by one.
    if (line == 0 || heldFirst_ + line > end) return;
    if (line > 1) {
        const size_t before = heldFirst_ + line - 1;
        if (!database_.AllOrNothing([&] { return CopyHeld(heldFirst_, before); })) return;
        heldFirst_ = before;
    }
    replayEnd_ = heldFirst_ + 1;
}

// The values were kept only as COPY text, so the line is split back into parameters, without the
// newline that StoreAdded put at its end.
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
    // The rows of a successful stream are on the server; only those after it still have to go.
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
            // A single row, or rows that set no field, go through InsertHeld instead.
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
            // The failing row is skipped before the failure is passed on, so a later call
            // continues with the row after it.
            ++heldFirst_;
            database_.EndImplicit();
            throw;
        }
        ++heldFirst_;
    }
    heldFirst_ = heldEnd_ = streamEnd_ = replayEnd_ = heldBytes_ = 0;
}

// The count goes back to 0 only when no rows are waiting, not with each row sent.
bool PgRecordset::AddedFull() const {
    return heldBytes_ >= kGroupBytes;
}

bool PgRecordset::FindRow(std::string_view condition, std::vector<Variant>& row) {
    TranslatedSql translated = TranslateSql(condition, database_.Dialect());
    Result found = database_.Run(
        "SELECT * FROM " + FindSource() + " WHERE (" + translated.text + ") LIMIT 1", parameters_);
    if (Pq().PQntuples(found.get()) == 0) return false;
    // SELECT * may return another number of columns than the recordset has; the smaller one keeps
    // both sides in range.
    ReadResultRow(found.get(),
                  std::min(columns_.size(), static_cast<size_t>(Pq().PQnfields(found.get()))), row);
    return true;
}

}  // namespace dbengine::pg
