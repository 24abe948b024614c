// The SHA-1 and SHA-256 block functions on the processor's SHA instructions and the SHA-512 one
// on AVX2 against the portable ones from random states, on runs of one to three random,
// all-zero or all-one blocks.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pagepull/ssl/crypto/cpu_features.h"
#include "pagepull/ssl/crypto/sha1_blocks.h"
#include "pagepull/ssl/crypto/sha256_blocks.h"
#include "pagepull/ssl/crypto/sha512_blocks.h"

namespace {

using Blocks = void (*)(void* state, const uint8_t* blocks, size_t count);

// Gives block functions with differently typed states the one signature that Paths holds. Word
// must be the state word of Function: uint32_t for SHA-1 and SHA-256, uint64_t for SHA-512.
template <class Word, auto Function>
void Untyped(void* state, const uint8_t* blocks, size_t count) {
    Function(static_cast<Word*>(state), blocks, count);
}

struct Paths {
    const char* name;
    size_t stateBytes;
    Blocks portable;
    Blocks fast;
};

void ExpectSameStates(const Paths& path) {
    // The fixed seed gives every call the same inputs, so a round number in a failure message can
    // be reproduced.
    std::mt19937 random(39);
    for (int round = 0; round < 2000; ++round) {
        uint8_t portable[64], fast[64];
        // Room for three 128-byte SHA-512 blocks; the 64-byte blocks of SHA-1 and SHA-256 use at
        // most the first 192 bytes.
        uint8_t blocks[3 * 128];
        for (uint8_t& byte : portable) byte = uint8_t(random());
        for (uint8_t& byte : blocks) byte = uint8_t(random());
        // Rounds 0, 6, 12 become zeros and 3, 9, 15 ones. The count is 1 in these rounds, so runs
        // of two or three blocks are random.
        if (round % 3 == 0) std::memset(blocks, round % 2 ? 0xFF : 0x00, sizeof blocks);
        size_t count = 1 + round % 3;
        std::memcpy(fast, portable, sizeof portable);
        path.portable(portable, blocks, count);
        path.fast(fast, blocks, count);
        // Compares only the hash's own state, 20 bytes for SHA-1. A mismatch leaves this function,
        // not the calling test.
        ASSERT_EQ(0, std::memcmp(portable, fast, path.stateBytes))
            << path.name << ", round " << round;
    }
}

TEST(ShaFastPaths, InstructionsAgreeWithPortableBlocks) {
    if (!cpuHasShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
    ExpectSameStates({"SHA-1", 20, Untyped<uint32_t, sha1BlocksPortable>,
                      Untyped<uint32_t, sha1BlocksInstructions>});
    ExpectSameStates({"SHA-256", 32, Untyped<uint32_t, sha256BlocksPortable>,
                      Untyped<uint32_t, sha256BlocksInstructions>});
}

TEST(ShaFastPaths, Sha512VectorAgreesWithPortableBlocks) {
    if (!cpuHasAvx2AndBmi2()) GTEST_SKIP() << "this processor has no AVX2 and BMI2";
    ExpectSameStates({"SHA-512", 64, Untyped<uint64_t, sha512BlocksPortable>,
                      Untyped<uint64_t, sha512BlocksVector>});
}

}  // namespace
