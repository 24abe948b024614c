#pragma once

#include <cstddef>
#include <cstdint>

// The two ways of folding whole 64-byte blocks into the SHA-256 state. sha256Update takes the
// processor's SHA instructions where cpuHasShaInstructions() says so, the portable code
// otherwise; the instruction path must not be called elsewhere.
void sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count);
void sha256BlocksInstructions(uint32_t state[8], const uint8_t* blocks, size_t count);

extern const uint32_t kSha256RoundConstants[64];
