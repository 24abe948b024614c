#pragma once

#include <cstddef>
#include <cstdint>

// DES (FIPS 46) round keys: each 48-bit key as eight 6-bit groups, four per word, one in the
// low bits of each byte: S-boxes 1, 3, 5, 7 in the first word, 2, 4, 6, 8 in the second.
struct DesSchedule {
    uint32_t roundKeys[16][2];
};

void desSetOddParity(uint8_t key[8]);
void desKeySchedule(const uint8_t key[8], DesSchedule& schedule);

// CBC mode (FIPS 81) over length / 8 whole blocks; input and output may be the same buffer.
void desCbc(const uint8_t* input, uint8_t* output, size_t length, const DesSchedule& schedule,
            const uint8_t iv[8], bool encrypt);
