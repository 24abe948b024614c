#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/variant.h"

namespace dbengine {

struct Field {
    std::string name;
    int16_t type = 0;             // kType... of constants.h
    int32_t ordinalPosition = 0;  // from 0, in the source's field order
    std::string sourceType;       // the data source's own type name, where it tells one
};

// Rows of a bulk fetch, read by field then row.
struct RowBlock {
    int32_t fields = 0;
    int32_t rows = 0;
    std::vector<Variant> values;  // row after row; reused from fetch to fetch

    const Variant& at(int32_t field, int32_t row) const { return values[row * fields + field]; }
};

// Rows of a table, a stored query or an SQL text, in the source's field order. A snapshot
// opened forward-only and read-only only reads; a dynaset also adds and edits rows, and finds
// them by a condition. The database that opened a recordset must outlive it.
class Recordset {
  public:
    virtual ~Recordset() = default;

    // The source text the recordset was opened on.
    const std::string& Name() const { return name_; }
    int32_t FieldCount() const { return static_cast<int32_t>(fields_.size()); }
    // Throws item not found (3265) for an index out of range.
    const Field& GetField(int32_t index) const;
    const std::vector<Field>& Fields() const { return fields_; }

    // No current record: past the last row, or an empty source.
    virtual bool IsEOF() const = 0;
    // Fetches up to `count` rows from the current record on into `into` and moves past them;
    // returns the number fetched (0 at the end).
    virtual int32_t GetRows(int32_t count, RowBlock& into) = 0;
    // Position of the current record counted from 0; -1 when there is none.
    virtual int32_t AbsolutePosition() const = 0;
    virtual void MoveNext() = 0;

    // The current record's value, or during AddNew / Edit the value being prepared.
    virtual Variant GetFieldValue(int32_t index) = 0;
    // During AddNew / Edit: the value, converted to the field's type (3421 when it cannot be).
    virtual void SetFieldValue(int32_t index, const Variant& value) = 0;

    // AddNew or Edit, then SetFieldValue for some fields, then Update stores the row (only the
    // fields that were set). After an AddNew the current record stays where it was.
    virtual void AddNew() = 0;
    virtual void Edit() = 0;
    virtual void Update() = 0;
    virtual void CancelUpdate() = 0;

    // Lets about `rows` added rows wait to be sent together (more where the recordset streams
    // them); returns how many it will hold (1: each is sent by its Update). Waiting rows are sent
    // only by SendAdded; the ones still waiting when the recordset closes are dropped.
    virtual int32_t HoldAdded(int32_t /*rows*/) { return 1; }
    virtual int32_t AddedWaiting() const { return 0; }
    // Whether the waiting rows are as many bytes as the recordset holds: they are to be sent.
    virtual bool AddedFull() const { return false; }
    // Stores the waiting rows in order. When one fails, the rows before it stay stored, it is
    // dropped, the rows after it go on waiting, and its failure is thrown.
    virtual void SendAdded() {}

    // Keyed adds, where the recordset can: once UpsertBy(keys) returned true, each row made by
    // AddNew and SetFieldValue is stored by Update as one statement that updates the record
    // whose `keys` fields hold the row's values (setting the row's other fields), or adds the
    // row where none does, as FindFirst and then Edit or AddNew would.
    virtual bool UpsertBy(const std::vector<int32_t>& /*keys*/) { return false; }

    // Makes the first record that meets the condition (an SQL expression in the engine's
    // dialect) current; returns false and sets NoMatch when there is none.
    virtual bool FindFirst(std::string_view condition) = 0;
    bool NoMatch() const { return noMatch_; }

  protected:
    // Makes `into` hold room for `count` rows of this recordset's fields, none filled yet.
    void StartBlock(RowBlock& into, int32_t count) const;

    std::string name_;
    std::vector<Field> fields_;
    bool noMatch_ = false;
};

}  // namespace dbengine
