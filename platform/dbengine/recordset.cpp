#include "platform/dbengine/recordset.h"

#include "platform/dbengine/engine_failure.h"

namespace dbengine {

const Field& Recordset::GetField(int32_t index) const {
    if (index < 0 || index >= FieldCount()) {
        Fail(kErrItemNotFound, "Item not found in this collection.");
    }
    return fields_[index];
}

}  // namespace dbengine
