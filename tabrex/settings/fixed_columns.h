#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FixedColumn {
    std::optional<std::string> name;
    char pad = ' ';
    int32_t width = 0;  // greater than 0
    bool rightAligned = false;
};

// The parsed "fix*ed" list, and where the writer stands in the current row.
struct FixedColumns {
    std::vector<FixedColumn> columns;
    bool allNamed = true;    // every column has a name: the input takes the names from here
    int32_t current = 0;     // the column the next written value goes to
    int32_t totalWidth = 0;  // sum of the widths
};
