/*
 * Checks field indexes and prepares the row blocks that bulk fetches fill.
 */
#include "platform/dbengine/recordset.h"

#include "platform/dbengine/engine_failure.h"

namespace dbengine {

const Field& Recordset::GetField(int32_t index) const {
    if (index < 0 || index >= FieldCount()) {
        Fail(kErrItemNotFound, "Item not found in this collection.");
    }
    return fields_[index];
}

void Recordset::StartBlock(RowBlock& into, int32_t count) const {
    into.fields = FieldCount();
    into.rows = 0;
    const size_t needed =
        static_cast<size_t>(into.fields) * static_cast<size_t>(count > 0 ? count : 0);
    // Grows only, so a reused block keeps its storage; slots may still hold values of an earlier
    // fetch.
    if (into.values.size() < needed) into.values.resize(needed);
}

}  // namespace dbengine
