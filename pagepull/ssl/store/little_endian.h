#pragma once

#include <cstdint>
#include <vector>

// The store's files keep their numbers as 32-bit little-endian integers.
inline uint32_t getLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void putLittle32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i, value >>= 8) out.push_back(uint8_t(value));
}
