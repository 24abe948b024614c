/*
 * Produces pseudo-random bytes from a seeded counter. randomUpdate adds the MD5 of each seed to a
 * 128-bit state and lowers the count of seed bytes owed; once nothing is owed, randomGenerate
 * hashes the state into 16 bytes at a time and steps it by one. The order is randomInit,
 * randomUpdate until randomBytesNeeded gives 0, then randomGenerate.
 */
#include "pagepull/ssl/crypto/random.h"

#include <cstring>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/wipe.h"

void randomInit(RandomGenerator& generator) {
    std::memset(&generator, 0, sizeof generator);
    generator.bytesNeeded = kRandomSeedBytes;
}

void randomUpdate(RandomGenerator& generator, const uint8_t* seed, size_t length) {
    uint8_t digest[kMd5Length];
    md5(seed, length, digest);
    unsigned carry = 0;
    // Adds two big-endian 128-bit numbers from the lowest byte up; the carry out of byte 0 is
    // dropped.
    for (int i = 15; i >= 0; --i) {
        unsigned sum = generator.state[i] + digest[i] + carry;
        generator.state[i] = uint8_t(sum);
        carry = sum >> 8;
    }
    generator.bytesNeeded = length >= generator.bytesNeeded ? 0 : generator.bytesNeeded - length;
    secureWipeObject(digest);
}

uint32_t randomBytesNeeded(const RandomGenerator& generator) {
    return generator.bytesNeeded;
}

int randomGenerate(RandomGenerator& generator, uint8_t* out, size_t count) {
    if (generator.bytesNeeded > 0) return cryptoNotSeeded;
    while (count > 0) {
        if (generator.available == 0) {
            md5(generator.state, sizeof generator.state, generator.output);
            // Adds one to the state, going on to the next higher byte only when this one wrapped
            // from 255 to 0.
            for (int i = 15; i >= 0 && ++generator.state[i] == 0; --i) {
            }
            generator.available = sizeof generator.output;
        }
        size_t take = count < generator.available ? count : generator.available;
        // Leftover bytes sit at the tail: with 5 available, copying starts at index 11.
        std::memcpy(out, generator.output + 16 - generator.available, take);
        generator.available -= take;
        out += take;
        count -= take;
    }
    return cryptoOk;
}

void randomClear(RandomGenerator& generator) {
    secureWipeObject(generator);
}
