#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/dbengine/fetched_recordset.h"
#include "platform/dbengine/pg_database.h"

namespace dbengine::pg {

// Rows of a result read in one pass, through COPY (query) TO STDOUT where the text is a query
// COPY takes, else row by row. While rows stream the connection is busy: when the database
// needs it, the rows not yet read are read into memory first. Added rows go through COPY ...
// FROM STDIN in groups.
class PgRecordset : public FetchedRecordset {
  public:
    PgRecordset(PgDatabase& database, std::string name, std::string sql, Parameters parameters,
                bool readOnly, std::string table, std::string tableName);
    ~PgRecordset() override;

    // Describes the rows; read-only recordsets start reading them. `passThrough` texts are run
    // as they are, and describe themselves.
    void Open(bool passThrough);
    // For the database: the rows not yet read, into memory; or dropped.
    void ReadRest();
    void Abandon();
    // For the database: ends the COPY that added rows stream into, keeping its outcome for
    // SendAdded.
    void EndStream();

    int32_t HoldAdded(int32_t rows) override;
    int32_t AddedWaiting() const override { return static_cast<int32_t>(heldEnd_ - heldFirst_); }
    bool AddedFull() const override;
    void SendAdded() override;

  private:
    enum class Stream { kNone, kCopy, kRows, kDone };
    void SetColumns(std::vector<Column> columns);
    void TakeColumns(const PGresult* result);
    // Starts reading rows: COPY where it can, else row by row.
    void StartRows();
    void StartRowByRow(bool passThrough);
    // The next row from the server; false at the end.
    bool ReadRow(std::vector<Variant>& into);
    void ReadOnFirstUse() override;
    void Fetch() override;
    bool FindRow(std::string_view condition, std::vector<Variant>& row) override;
    void StoreAdded(const std::string& key) override;
    void StoreEdited(const std::string& key) override;
    void Finished();
    // The first row of a result, its first `count` values, into `into`.
    void ReadResultRow(const PGresult* result, size_t count, std::vector<Variant>& into) const;
    // Throws the failure of a command whose results were taken here, once its work is undone.
    [[noreturn]] void RaiseFailedCommand(const PGresult* failed);
    // Stores held rows [first, end) with one COPY; false when it failed.
    bool CopyHeld(size_t first, size_t end);
    void InsertHeld(size_t row);
    // The COPY command for rows that set the fields of `row`.
    std::string CopyCommand(size_t row) const;
    // Puts the newest held row into the COPY of its group, opening one when none is open.
    void StreamHeld();

    PgDatabase& database_;
    Parameters parameters_;
    std::vector<Column> columns_;
    Stream stream_ = Stream::kNone;
    bool started_ = false;
    std::deque<std::vector<Variant>> pending_;  // read ahead for the database
    std::vector<std::string> texts_;
    std::unique_ptr<bool[]> nulls_;

    // Added rows not yet sent, [heldFirst_, heldEnd_) of held_ (entries are reused).
    struct HeldRow {
        std::string key;              // the fields set, as EditBuffer::ChangedKey
        std::vector<int32_t> fields;  // in field order
        std::string line;             // the values as a COPY text line
    };
    int32_t holdRows_ = 1;
    std::vector<HeldRow> held_;
    size_t heldFirst_ = 0;
    size_t heldEnd_ = 0;
    std::string lines_;
    std::string scratch_;
    size_t heldBytes_ = 0;
    // The rows of a group stream into one COPY as they are added, inside a savepoint:
    // [heldFirst_, streamEnd_) went into it. Once it has ended, its outcome waits for SendAdded;
    // after a failure its rows up to replayEnd_ go again one by one.
    enum class Group { kNone, kOpen, kStored, kFailed };
    Group group_ = Group::kNone;
    bool streams_ = true;  // off once a COPY could not be started
    size_t streamEnd_ = 0;
    size_t replayEnd_ = 0;
    size_t failedLine_ = 0;  // of the last COPY that failed, from 1; 0: not known
    // After the rows [heldFirst_, end) failed as one COPY: the rows before the failing line
    // go again as one, the rest one by one up to the failing row (all of them when the line
    // is not known).
    void AfterFailedCopy(size_t end);
};

}  // namespace dbengine::pg
