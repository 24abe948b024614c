#pragma once

#include <cstdint>

// The two ways of folding one 64-byte block into the SHA-1 state. sha1Update takes the
// processor's SHA instructions where cpuHasShaInstructions() says so, the portable code
// otherwise; the instruction path must not be called elsewhere.
void sha1BlockPortable(uint32_t state[5], const uint8_t block[64]);
void sha1BlockInstructions(uint32_t state[5], const uint8_t block[64]);
