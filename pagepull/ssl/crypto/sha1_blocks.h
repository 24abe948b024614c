#pragma once

#include <cstddef>
#include <cstdint>

// The two ways of folding whole 64-byte blocks into the SHA-1 state. sha1Update takes the
// processor's SHA instructions where cpuHasShaInstructions() says so, the portable code
// otherwise; the instruction path must not be called elsewhere.
void sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
void sha1BlocksInstructions(uint32_t state[5], const uint8_t* blocks, size_t count);
