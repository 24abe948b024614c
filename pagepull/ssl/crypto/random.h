#pragma once

#include <cstddef>
#include <cstdint>

// MD5-based generator: output blocks are MD5 of a 128-bit counter that the seed moves.
struct RandomGenerator {
    uint32_t bytesNeeded;  // seed bytes still owed before output may be drawn
    uint8_t state[16];     // big-endian 128-bit number
    uint32_t available;    // unused bytes at the tail of output
    uint8_t output[16];
};

constexpr uint32_t kRandomSeedBytes = 256;

void randomInit(RandomGenerator& generator);
void randomUpdate(RandomGenerator& generator, const uint8_t* seed, size_t length);
uint32_t randomBytesNeeded(const RandomGenerator& generator);
int randomGenerate(RandomGenerator& generator, uint8_t* out, size_t count);  // cryptoNotSeeded
void randomClear(RandomGenerator& generator);
