#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dbengine/edit_buffer.h"
#include "platform/dbengine/recordset.h"
#include "platform/dbengine/sqlite_database.h"

namespace dbengine::sqlite {

using dbengine::EditBuffer;

// Rows of an SQL text (also a stored query or a view), read in one pass. Unless read-only,
// rows can be added when all fields come from one table, and edited when the fields also hold
// that table's key.
class QueryRecordset : public Recordset {
  public:
    QueryRecordset(SqliteDatabase& database, Statement statement, std::string name, std::string sql,
                   std::vector<Variant> bindings, bool readOnly);

    bool IsEOF() const override { return !found_ && !stepped_; }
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
    void Step();
    void ReadOnlyFailure();

    SqliteDatabase& database_;
    Statement statement_;
    std::string sql_;
    std::vector<Variant> bindings_;
    bool readOnly_;
    bool stepped_ = false;  // the statement holds a row
    int32_t position_ = 0;
    // A row found by FindFirst replaces the statement's row until the next move.
    bool found_ = false;
    std::vector<Variant> foundValues_;
    std::string originName_;
    std::string originTable_;  // quoted; empty: rows cannot be added
    std::vector<std::string> originColumns_;
    bool keysKnown_ = false;
    std::vector<int32_t> keys_;  // fields holding the origin table's key
    std::vector<Variant> editedKey_;
    EditBuffer edit_;
    std::map<std::string, Statement> writes_;
    std::map<std::string, Statement> finds_;
};

// Rows of one table in rowid order: reads, adds, edits and finds rows; each move and find is
// one compiled statement run again.
class TableDynaset : public Recordset {
  public:
    TableDynaset(SqliteDatabase& database, std::string table, std::string name);

    bool IsEOF() const override { return !hasRow_; }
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
    bool UpsertBy(const std::vector<int32_t>& keys) override;

  private:
    // Runs a statement that yields "rowid, *" and makes its row current; false when none.
    bool Load(sqlite3_stmt* statement);
    void RequireCurrent() const;

    SqliteDatabase& database_;
    std::string tableName_;
    std::string table_;  // quoted
    std::string rowid_name_;
    std::vector<int32_t> upsertKeys_;
    Statement first_;
    Statement next_;
    bool hasRow_ = false;
    int64_t rowid_ = 0;
    mutable int32_t position_ = 0;  // -1: not yet counted
    std::vector<Variant> values_;
    EditBuffer edit_;
    std::map<std::string, Statement> writes_;
    std::map<std::string, Statement> finds_;
};

}  // namespace dbengine::sqlite
