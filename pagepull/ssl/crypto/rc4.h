#pragma once

#include <cstddef>
#include <cstdint>

// RC4 key stream state; i and j carry over between calls.
struct Rc4State {
    uint8_t perm[256];
    uint8_t i;
    uint8_t j;
};

void rc4SetKey(const uint8_t* key, size_t keyLength, Rc4State& state);
void rc4Crypt(uint8_t* buffer, size_t length, Rc4State& state);  // XORs the stream in place
