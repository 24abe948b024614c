// The SHA-1 and SHA-256 block functions on the processor's SHA instructions against the
// portable ones from random states, on runs of one to three random, all-zero or all-one
// blocks.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pagepull/ssl/crypto/cpu_features.h"
#include "pagepull/ssl/crypto/sha1_blocks.h"
#include "pagepull/ssl/crypto/sha256_blocks.h"

namespace {

// Runs each pair of block functions side by side: both get the same starting state and the same
// blocks, and the resulting states must match word for word. A table entry carries the pair and
// the number of state words to compare, 5 or 8. On a processor without the instructions the test
// is skipped before either is called.
struct Paths {
    const char* name;
    size_t words;
    void (*portable)(uint32_t*, const uint8_t*, size_t);
    void (*instructions)(uint32_t*, const uint8_t*, size_t);
};

TEST(ShaInstructions, AgreeWithPortableBlocks) {
    if (!cpuHasShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
    const Paths paths[] = {
        {"SHA-1", 5, sha1BlocksPortable, sha1BlocksInstructions},
        {"SHA-256", 8, sha256BlocksPortable, sha256BlocksInstructions},
    };
    // One generator serves both table entries, so SHA-256 continues the random sequence where
    // SHA-1 stopped.
    std::mt19937 random(39);
    for (const Paths& path : paths) {
        for (int round = 0; round < 2000; ++round) {
            uint32_t portable[8], instructions[8];
            uint8_t blocks[3 * 64];
            for (uint32_t& word : portable) word = random();
            for (uint8_t& byte : blocks) byte = uint8_t(random());
            if (round % 3 == 0) std::memset(blocks, round % 2 ? 0xFF : 0x00, sizeof blocks);
            size_t count = 1 + round % 3;
            std::memcpy(instructions, portable, sizeof portable);
            path.portable(portable, blocks, count);
            path.instructions(instructions, blocks, count);
            // A mismatch ends the whole test, so SHA-256 is not reached after a SHA-1 failure.
            ASSERT_EQ(0, std::memcmp(portable, instructions, path.words * 4))
                << path.name << ", round " << round;
        }
    }
}

}  // namespace
