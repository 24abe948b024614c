#pragma once

#include <string>
#include <vector>

#include "platform/dbengine/tabledef.h"

// The fields of the table's primary index, else of its first unique index, in the index's
// order. Raises 21 with the table's name when it has neither.
void KeyFieldsOf(const dbengine::TableDef& table, std::vector<std::string>& keys);
