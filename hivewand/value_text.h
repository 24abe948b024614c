#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One registry value as text: "quoted" strings, %"expandable" strings, decimal numbers,
// ?big-endian numbers and prefixed hex ("&x0aff") for everything else.
// The longest value text read from standard input or a dump: far above any value a hive
// holds in practice, and small enough to convert and store within modest memory.
constexpr size_t kMaxValueText = size_t{64} << 20;

struct ValueBytes {
    uint32_t type = 0;
    std::string data;
};

// The value text of a value with `type` and `data`.
std::string WriteValueText(uint32_t type, std::string_view data);

// The type and bytes to store for `text`, given the value's current type (0 when it does not
// exist yet).
ValueBytes ReadValueText(std::string_view text, uint32_t currentType);
