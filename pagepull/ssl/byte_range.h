#pragma once

#include <cstdint>

// A length and a pointer into bytes someone else owns.
struct ByteRange {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};
