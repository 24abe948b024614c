#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tabrex/formats/row_values.h"

// The table "cr*eate" makes for an import: one column per name of the names row (an empty
// name makes none), typed by the values the first rows hold in it: INTEGER (BIGINT beyond 32
// bits), DOUBLE PRECISION, TIMESTAMP or TEXT (also for a column without values). No key.
std::string CreateTableText(std::string_view table, const RowValues& names,
                            const std::vector<RowValues>& rows, char quote);
