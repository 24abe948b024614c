/*
 * Scans the table's indexes twice, so that a primary index wins even when a unique one stands
 * before it in the list.
 */
#include "tabrex/input_keys.h"

#include "common/crc_exception.h"

void KeyFieldsOf(const dbengine::TableDef& table, std::vector<std::string>& keys) {
    const dbengine::Index* chosen = nullptr;
    for (const dbengine::Index& index : table.indexes) {
        if (index.primary) {
            chosen = &index;
            break;
        }
    }
    for (const dbengine::Index& index : table.indexes) {
        if (chosen) break;
        if (index.unique) chosen = &index;
    }
    // `keys` is still unchanged when this throws.
    if (!chosen) throw MakeError(21, table.name);
    keys = chosen->fields;
}
