#pragma once

#include <string>
#include <vector>

#include "platform/dbengine/variant.h"

namespace dbengine {

// The row being prepared between AddNew / Edit and Update, with the fields that were set.
class EditBuffer {
  public:
    enum class Mode { kNone, kAdd, kEdit };

    Mode mode = Mode::kNone;
    std::vector<Variant> values;
    std::vector<bool> changed;

    void Start(Mode newMode, const std::vector<Variant>& current, size_t fields);
    // The key of the mode and the set of changed fields, for reusing compiled statements.
    std::string ChangedKey() const;
    bool AnyChanged() const;
    // The values that were set, into the row they were edited from.
    void KeepChanged(std::vector<Variant>& row) const;
};

}  // namespace dbengine
