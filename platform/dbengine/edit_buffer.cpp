/*
 * Prepares the row that an add or edit will write, tracking which fields were set.
 */
#include "platform/dbengine/edit_buffer.h"

namespace dbengine {

void EditBuffer::Start(Mode newMode, const std::vector<Variant>& current, size_t fields) {
    mode = newMode;
    if (newMode == Mode::kEdit) {
        values = current;
    } else {
        values.assign(fields, Variant{});
    }
    changed.assign(fields, false);
}

std::string EditBuffer::ChangedKey() const {
    std::string key;
    key.reserve(changed.size() + 1);
    key += mode == Mode::kAdd ? 'a' : 'e';
    // One digit per field: an edit that set the second of three gives "e010".
    for (bool c : changed) key += c ? '1' : '0';
    return key;
}

bool EditBuffer::AnyChanged() const {
    for (bool c : changed) {
        if (c) return true;
    }
    return false;
}

void EditBuffer::KeepChanged(std::vector<Variant>& row) const {
    for (size_t i = 0; i < row.size(); ++i) {
        // `row` must not have more fields than Start was given.
        if (changed[i]) row[i] = values[i];
    }
}

}  // namespace dbengine
