/*
 * Pins down the MD5-based random generator: its exact output for a known seed, the amount of seed
 * it demands and the way its counter advances. A generator must be initialised, then updated until
 * no more bytes are needed, and only then asked for output. The tests also read and set its state
 * directly to reach cases that seeding could not easily produce.
 */
#include <gtest/gtest.h>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/random.h"
#include "tests/pagepull/ssl/hex.h"

namespace {

// The 256 different bytes are exactly the amount a new generator asks for.
Bytes Seed() {
    Bytes seed(256);
    for (int i = 0; i < 256; ++i) seed[i] = uint8_t(i);
    return seed;
}

TEST(Random, OutputIsMd5OfTheSeededCounter) {
    // Expected bytes computed with Python's hashlib: state = MD5(seed) + MD5("more"), output
    // = MD5(state), MD5(state + 1), ...
    RandomGenerator generator;
    randomInit(generator);
    Bytes seed = Seed(), more = ToBytes("more");
    randomUpdate(generator, seed.data(), seed.size());
    randomUpdate(generator, more.data(), more.size());
    Bytes out(40);
    // The requests of 3, 17 and 20 bytes do not line up with the 16-byte blocks: the second takes
    // the 13 bytes left of block one and 4 of block two. Leftover bytes must therefore be kept
    // between calls for the joined output to match.
    ASSERT_EQ(randomGenerate(generator, out.data(), 3), cryptoOk);
    ASSERT_EQ(randomGenerate(generator, out.data() + 3, 17), cryptoOk);
    ASSERT_EQ(randomGenerate(generator, out.data() + 20, 20), cryptoOk);
    EXPECT_EQ(ToHex(out),
              "92ce312f17eaeab576500aef8f763fb6e3cc54f21c8dd0046992f580c336a519eb6cb1e5dd920434");
}

TEST(Random, NeedsTwoHundredFiftySixSeedBytes) {
    Bytes seed = Seed();
    RandomGenerator a, b;
    // Both generators go through identical steps, including the refused request, so their later
    // output must be equal.
    for (RandomGenerator* g : {&a, &b}) {
        randomInit(*g);
        EXPECT_EQ(randomBytesNeeded(*g), 256u);
        randomUpdate(*g, seed.data(), 255);
        EXPECT_EQ(randomBytesNeeded(*g), 1u);
        uint8_t byte;
        EXPECT_EQ(randomGenerate(*g, &byte, 1), cryptoNotSeeded);
        randomUpdate(*g, seed.data() + 255, 1);
        EXPECT_EQ(randomBytesNeeded(*g), 0u);
    }
    Bytes outA(50), outB(50);
    EXPECT_EQ(randomGenerate(a, outA.data(), outA.size()), cryptoOk);
    EXPECT_EQ(randomGenerate(b, outB.data(), outB.size()), cryptoOk);
    EXPECT_EQ(outA, outB);

    randomClear(a);
    EXPECT_EQ(randomBytesNeeded(a), 0u);
    for (uint8_t byte : a.state) EXPECT_EQ(byte, 0);
}

TEST(Random, CounterCarriesAcrossBytes) {
    RandomGenerator generator;
    randomInit(generator);
    // Marks the generator as seeded without feeding it, so the state can be set by hand.
    generator.bytesNeeded = 0;
    for (uint8_t& byte : generator.state) byte = 0xFF;
    // One byte more than a block forces a second block, and with it a second increment.
    uint8_t out[17];
    ASSERT_EQ(randomGenerate(generator, out, sizeof out), cryptoOk);
    // All ones wrapped to zero after the first block and counted on to one for the second.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(generator.state[i], 0);
    // The last byte is the least significant one, so carries run towards index 0.
    EXPECT_EQ(generator.state[15], 1);
}

}  // namespace
