#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/database.h"
#include "platform/dbengine/edit_buffer.h"
#include "platform/dbengine/recordset.h"

namespace dbengine {

// Rows of a result read in one pass, each fetched into the recordset as it becomes current; a
// row FindFirst found is current instead until the next move. On a table (not read-only) rows
// can also be added and, when the table has a key, edited. The backend reads the rows, finds
// them by a condition and stores what AddNew and Edit prepared.
class FetchedRecordset : public Recordset {
  public:
    bool IsEOF() const override { return !found_ && !hasRow_; }
    int32_t GetRows(int32_t count, RowBlock& into) override;
    int32_t AbsolutePosition() const override;
    void MoveNext() override;
    Variant GetFieldValue(int32_t index) override;
    void SetFieldValue(int32_t index, const Variant& value) override;
    void AddNew() override;
    void Edit() override;
    void Update() override;
    void CancelUpdate() override { edit_.mode = EditBuffer::Mode::kNone; }
    bool FindFirst(std::string_view condition) override;

  protected:
    // `table` is quoted, for statements (empty: the rows are no table's); `tableName` is as the
    // catalog of `database` names it.
    FetchedRecordset(Database& database, std::string name, std::string sql, bool readOnly,
                     std::string table, std::string tableName);

    // Starts reading the rows where that waits for their first use; once started, nothing.
    virtual void ReadOnFirstUse() = 0;
    // The next row into values_; hasRow_ says whether there was one.
    virtual void Fetch() = 0;
    // The first row of FindSource() that meets the condition (in the engine's dialect) into
    // `row`, which has room for it; false when none does.
    virtual bool FindRow(std::string_view condition, std::vector<Variant>& row) = 0;
    // Store what AddNew or Edit prepared in edit_, whose fields set are `key`
    // (EditBuffer::ChangedKey). An edited row is the current one, told by its keys_ fields.
    virtual void StoreAdded(const std::string& key) = 0;
    virtual void StoreEdited(const std::string& key) = 0;

    const std::vector<Variant>& Current();
    // What finds look in: the table, or the rows of the text.
    std::string FindSource() const;

    std::string sql_;
    bool readOnly_;
    std::string table_;
    bool hasRow_ = false;  // values_ holds the fetched row
    int32_t position_ = 0;
    std::vector<Variant> values_;
    bool found_ = false;
    std::vector<Variant> foundValues_;
    EditBuffer edit_;
    std::vector<int32_t> keys_;  // fields that tell rows apart, known by the first Edit

  private:
    [[noreturn]] static void ReadOnlyFailure();

    Database& catalog_;  // where the table's key is looked up
    std::string tableName_;
    bool keysKnown_ = false;
};

}  // namespace dbengine
