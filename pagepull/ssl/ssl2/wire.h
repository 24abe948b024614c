/*
 * Reads and writes message fields at a cursor; the put helpers return the position after their
 * bytes, and the caller must provide the room.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "pagepull/ssl/byte_range.h"

// Big-endian fields of the SSL 2.0 messages.
inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

inline uint8_t* put16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
    return p + 2;
}

inline uint8_t* putBytes(uint8_t* p, ByteRange value) {
    if (value.length > 0) std::memcpy(p, value.data, value.length);
    return p + value.length;
}
