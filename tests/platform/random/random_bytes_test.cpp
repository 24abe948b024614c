/*
 * Checks that RandomBytes fills whole buffers, gives fresh bytes on each call and accepts a
 * request for nothing.
 */
#include "platform/random/random_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <vector>

TEST(RandomBytes, FillsLargeBuffersWithVaryingBytes) {
    // More than one getrandom call may return at once.
    std::vector<unsigned char> buffer(40000, 0);
    ASSERT_TRUE(quartet::RandomBytes(buffer.data(), buffer.size()));
    std::bitset<256> seen;
    for (unsigned char byte : buffer) seen.set(byte);
    // Each value is expected about 156 times in 40000 bytes, so one that is absent points to an
    // unfilled or patterned buffer.
    EXPECT_EQ(seen.count(), 256u);
}

TEST(RandomBytes, TwoDrawsDiffer) {
    std::array<unsigned char, 32> first{}, second{};
    ASSERT_TRUE(quartet::RandomBytes(first.data(), first.size()));
    ASSERT_TRUE(quartet::RandomBytes(second.data(), second.size()));
    EXPECT_NE(first, second);
}

TEST(RandomBytes, EmptyRequestSucceeds) {
    EXPECT_TRUE(quartet::RandomBytes(nullptr, 0));
}
