#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dbengine/edit_buffer.h"
#include "platform/dbengine/odbc_block_cursor.h"
#include "platform/dbengine/odbc_database.h"
#include "platform/dbengine/recordset.h"

namespace dbengine::odbc {

// Rows of a result read in one pass. On a table (`table` not empty, not read-only) rows can
// also be added and, when the table has a key, edited; the data source finds rows by a
// condition.
class OdbcRecordset : public Recordset {
  public:
    // With `deferred`, `cursor` has only described the rows (an empty result of the same
    // shape): the rows themselves are read on first use, so that a recordset opened to add
    // rows never reads the whole table.
    OdbcRecordset(OdbcDatabase& database, Statement cursor, std::string name, std::string sql,
                  bool readOnly, std::string table, std::string tableName, bool deferred);

    bool IsEOF() const override { return !found_ && !fetched_; }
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

  private:
    void Fetch();
    void ReadRows();
    const std::vector<Variant>& Current();
    [[noreturn]] void ReadOnlyFailure();

    OdbcDatabase& database_;
    Statement cursor_;
    std::string sql_;
    bool readOnly_;
    std::string table_;      // quoted, for statements; empty: not a table
    std::string tableName_;  // as the catalog names it
    std::vector<Column> columns_;
    bool deferred_;
    BlockCursor block_;
    bool blocks_ = false;  // rows come from block_
    bool fetched_ = false;
    int32_t position_ = 0;
    std::vector<Variant> values_;
    bool found_ = false;
    std::vector<Variant> foundValues_;
    std::string scratch_;
    EditBuffer edit_;
    bool keysKnown_ = false;
    std::vector<int32_t> keys_;  // fields that tell rows apart
    std::map<std::string, Statement> writes_;
};

}  // namespace dbengine::odbc
