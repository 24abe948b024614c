#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dbengine/fetched_recordset.h"
#include "platform/dbengine/odbc_block_cursor.h"
#include "platform/dbengine/odbc_database.h"

namespace dbengine::odbc {

// Rows of a result read in one pass; the data source finds rows by a condition. Added rows can
// wait to go together, as one statement of several value lists or as parameter arrays.
class OdbcRecordset : public FetchedRecordset {
  public:
    // With `deferred`, `cursor` has only described the rows (an empty result of the same
    // shape): the rows themselves are read on first use, so that a recordset opened to add
    // rows never reads the whole table.
    OdbcRecordset(OdbcDatabase& database, Statement cursor, std::string name, std::string sql,
                  bool readOnly, std::string table, std::string tableName, bool deferred);

    int32_t HoldAdded(int32_t rows) override;
    int32_t AddedWaiting() const override { return static_cast<int32_t>(heldEnd_ - heldFirst_); }
    void SendAdded() override;

  private:
    void ReadOnFirstUse() override;
    void Fetch() override;
    bool FindRow(std::string_view condition, std::vector<Variant>& row) override;
    void StoreAdded(const std::string& key) override;
    void StoreEdited(const std::string& key) override;
    // The compiled statement that writes the fields of `key` (EditBuffer::ChangedKey).
    Statement& WriteStatement(const std::string& key, bool adding);
    // Binds the held rows [first, end) as parameter arrays and runs their statement once;
    // false on failure.
    bool ExecuteHeld(Statement& write, size_t first, size_t end);
    // The same as one statement with a list of values for each row.
    bool ExecuteMultiRow(size_t first, size_t end);

    OdbcDatabase& database_;
    Statement cursor_;
    std::vector<Column> columns_;
    bool deferred_;
    BlockCursor block_;
    bool blocks_ = false;  // rows come from block_
    std::string scratch_;
    std::map<std::string, Statement> writes_;

    // Added rows not yet sent, [heldFirst_, heldEnd_) of held_ (entries are reused).
    struct HeldRow {
        std::string key;
        std::vector<int32_t> fields;  // the fields set, in field order
        std::vector<std::string> bytes;
        std::vector<SQLLEN> lengths;
    };
    int32_t holdRows_ = 1;
    std::vector<HeldRow> held_;
    size_t heldFirst_ = 0;
    size_t heldEnd_ = 0;
    // The parameter arrays of one execution, by parameter.
    std::vector<std::vector<char>> paramData_;
    std::vector<std::vector<SQLLEN>> paramLengths_;
    std::vector<SQLUSMALLINT> paramStatus_;
    std::string heldFailure_;  // the driver's messages of the last failed ExecuteHeld
    // Statements of several value lists, by key and row count; off once the data source
    // refused one that its rows, sent one by one, did not fail.
    std::map<std::string, Statement> multiRowWrites_;
    bool multiRow_ = true;
};

}  // namespace dbengine::odbc
