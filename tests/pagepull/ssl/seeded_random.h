#pragma once

#include <cstdint>
#include <cstring>

#include "pagepull/ssl/crypto/random.h"

// A generator seeded with 256 bytes of `fill`: the same stream on every run.
inline RandomGenerator SeededGenerator(uint8_t fill) {
    RandomGenerator generator;
    randomInit(generator);
    uint8_t seed[256];
    std::memset(seed, fill, sizeof seed);
    randomUpdate(generator, seed, sizeof seed);
    return generator;
}
