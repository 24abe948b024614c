#pragma once

#include <cstdint>

// The engine's numbers for recordset kinds, execute and open options, and field types. Options
// combine by addition (260 = forward-only + read-only, 576 = see-changes + pass-through).
namespace dbengine {

// Recordset kinds.
inline constexpr int32_t kOpenTable = 1;
inline constexpr int32_t kOpenDynaset = 2;
inline constexpr int32_t kOpenSnapshot = 4;
inline constexpr int32_t kOpenForwardOnly = 8;

// Execute and open options.
inline constexpr int32_t kDefaultOptions = -1;
inline constexpr int32_t kReadOnly = 4;
inline constexpr int32_t kSqlPassThrough = 64;
inline constexpr int32_t kFailOnError = 128;
inline constexpr int32_t kForwardOnly = 256;
inline constexpr int32_t kSeeChanges = 512;

// Whether `options` holds `flag`; kDefaultOptions holds none.
constexpr bool HasOption(int32_t options, int32_t flag) {
    return options != kDefaultOptions && (options & flag) != 0;
}

// Whether a recordset of kind `type` opened with `options` only reads.
constexpr bool OpensReadOnly(int32_t type, int32_t options) {
    return type == kOpenSnapshot || type == kOpenForwardOnly || HasOption(options, kReadOnly);
}

// Field and parameter types.
inline constexpr int16_t kTypeBoolean = 1;
inline constexpr int16_t kTypeByte = 2;
inline constexpr int16_t kTypeInteger = 3;  // 16-bit
inline constexpr int16_t kTypeLong = 4;     // 32-bit
inline constexpr int16_t kTypeCurrency = 5;
inline constexpr int16_t kTypeSingle = 6;
inline constexpr int16_t kTypeDouble = 7;
inline constexpr int16_t kTypeDate = 8;
inline constexpr int16_t kTypeBinary = 9;
inline constexpr int16_t kTypeText = 10;
inline constexpr int16_t kTypeLongBinary = 11;
inline constexpr int16_t kTypeMemo = 12;
inline constexpr int16_t kTypeGuid = 15;
inline constexpr int16_t kTypeBigInt = 16;  // 64-bit
inline constexpr int16_t kTypeDecimal = 20;

// The version text the engine reports.
inline constexpr char kEngineVersion[] = "4.0";

}  // namespace dbengine
