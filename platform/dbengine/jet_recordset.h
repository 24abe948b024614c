#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/jet_database.h"
#include "platform/dbengine/jet_messages.h"
#include "platform/dbengine/recordset.h"

namespace dbengine::jet {

// The rows of one table, or of one query that libmdbsql runs, read forward through a handle of
// their own (so that two recordsets never share the library's page buffer). Only reads.
class JetRecordset : public Recordset {
  public:
    // A whole table; `table` was read through the lease's handle.
    JetRecordset(Lease lease, MdbTableDef* table, std::string name);
    // The result of a query that has run; the recordset owns `sql` (and a clone it reads
    // through).
    JetRecordset(Lease lease, MdbSQL* sql, std::string name);
    ~JetRecordset() override;
    JetRecordset(const JetRecordset&) = delete;
    JetRecordset& operator=(const JetRecordset&) = delete;

    bool IsEOF() const override { return !haveRow_; }
    int32_t GetRows(int32_t count, RowBlock& into) override;
    int32_t AbsolutePosition() const override { return haveRow_ ? position_ : -1; }
    void MoveNext() override;
    Variant GetFieldValue(int32_t index) override;
    void SetFieldValue(int32_t, const Variant&) override { FailReadOnly(); }
    void AddNew() override { FailReadOnly(); }
    void Edit() override { FailReadOnly(); }
    void Update() override { FailReadOnly(); }
    void CancelUpdate() override {}
    bool FindFirst(std::string_view) override { FailReadOnly(); }

  private:
    struct Column {
        MdbColumn* column;
        unsigned index;                  // in the table's columns
        std::unique_ptr<char[]> buffer;  // null: read from the page itself
        int length = 0;
    };
    void AddColumn(MdbColumn* column, unsigned index);
    void Start();
    void Bind();
    void Release();
    void Advance(LibraryMessages& messages);
    void Read(Column& column, Variant& out, LibraryMessages& messages);

    Lease lease_;
    MdbSQL* sql_ = nullptr;  // null for a table
    MdbTableDef* table_;
    std::vector<Column> columns_;
    std::vector<Variant> current_;
    bool haveRow_ = false;
    int32_t position_ = 0;
};

}  // namespace dbengine::jet
