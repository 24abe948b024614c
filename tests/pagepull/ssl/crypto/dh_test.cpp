/*
 * Checks primality testing, prime generation and Diffie-Hellman agreement, using generators with
 * fixed seeds so that a run can be repeated. The prime tests come first because group generation
 * relies on finding a prime. The group test then carries one set of parameters through generation,
 * two key setups and two agreements, and the last test passes degenerate parameters and an
 * unseeded generator. Results are judged by return codes and by both sides reaching the same
 * secret.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/dh.h"
#include "pagepull/ssl/crypto/prime.h"
#include "tests/pagepull/ssl/hex.h"
#include "tests/pagepull/ssl/seeded_random.h"

namespace {

TEST(Prime, ProbablePrimeTest) {
    struct Case {
        BigDigit n;
        bool prime;
    };
    // 341 = 11 * 31 is a base-2 pseudoprime caught by the small divisors; 2047 = 23 * 89 is not.
    const Case cases[] = {{1, false},    {3, true},     {9, false},    {11, true},
                          {13, true},    {341, false},  {2047, true},  {7919, true},
                          {7917, false}, {65537, true}, {65535, false}};
    // 2047 is listed as prime because the base-2 check passes it: 2^11 = 2048 leaves 1 modulo
    // 2047, and 2046 = 11 * 186, so 2^2046 leaves 1 as well.
    for (const Case& c : cases) {
        BigDigit n[2] = {c.n, 0};
        EXPECT_EQ(isProbablePrime(n, 2), c.prime) << c.n;
    }
}

TEST(Prime, StaysInRangeAndCongruence) {
    RandomGenerator generator = SeededGenerator(1);
    // Digits are stored least significant first, so the value sits in element 0 and the upper
    // digit stays zero.
    BigDigit low[2] = {1000, 0}, high[2] = {2000, 0}, step[2] = {6, 0}, prime[2];
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(generatePrime(prime, low, high, step, 2, generator), cryptoOk);
        EXPECT_GE(prime[0], 1000u);
        EXPECT_LE(prime[0], 2000u);
        // Candidates are congruent to 1 modulo the step, so a step of 6 allows 1003, 1009, 1015
        // and so on.
        EXPECT_EQ(prime[0] % 6, 1u);
        EXPECT_TRUE(isProbablePrime(prime, 2));
    }
    // [24, 26] holds no prime: the walk runs out of the range.
    BigDigit emptyLow[2] = {24, 0}, emptyHigh[2] = {26, 0}, two[2] = {2, 0};
    // With a step of 2 the candidates are odd, which leaves only 25 = 5 * 5 in this range.
    EXPECT_EQ(generatePrime(prime, emptyLow, emptyHigh, two, 2, generator), cryptoDataError);
}

TEST(Dh, GeneratedGroupAndAgreement) {
    RandomGenerator generator = SeededGenerator(2);
    uint8_t prime[64], base[64];
    // The lengths start at zero because generation fills them in; the arrays must have room for 64
    // bytes each.
    DhParams params = {prime, 0, base, 0};
    ASSERT_EQ(dhGenerateParams(params, 512, 475, generator), cryptoOk);
    EXPECT_GE(prime[0], 0x80);  // exactly 512 bits
    EXPECT_EQ(prime[63] & 1, 1);

    uint8_t publicA[64], privateA[20], publicB[64], privateB[20], agreedA[64], agreedB[64];
    ASSERT_EQ(dhSetup(publicA, privateA, sizeof privateA, params, generator), cryptoOk);
    ASSERT_EQ(dhSetup(publicB, privateB, sizeof privateB, params, generator), cryptoOk);
    ASSERT_EQ(dhAgree(agreedA, publicB, privateA, sizeof privateA, params), cryptoOk);
    ASSERT_EQ(dhAgree(agreedB, publicA, privateB, sizeof privateB, params), cryptoOk);
    EXPECT_EQ(ToHex(agreedA, 64), ToHex(agreedB, 64));

    // The other party's value must be below the prime.
    EXPECT_EQ(dhAgree(agreedA, prime, privateA, sizeof privateA, params), cryptoDataError);
    // This is the largest 64-byte number, so no 512-bit prime can exceed it.
    uint8_t ones[64];
    std::memset(ones, 0xFF, sizeof ones);
    EXPECT_EQ(dhAgree(agreedA, ones, privateA, sizeof privateA, params), cryptoDataError);
}

TEST(Dh, HostileParameters) {
    RandomGenerator generator = SeededGenerator(3);
    uint8_t zeros[64] = {}, out[64], privateValue[16];
    DhParams zero = {zeros, 64, zeros, 64};
    // Setup accepts the all-zero group, and the error appears only at agreement, where the peer's
    // 0 is not below a prime of 0.
    EXPECT_EQ(dhSetup(out, privateValue, sizeof privateValue, zero, generator), cryptoOk);
    EXPECT_EQ(dhAgree(out, zeros, privateValue, sizeof privateValue, zero), cryptoDataError);
    uint8_t big[200] = {};
    DhParams tooLong = {big, 200, big, 1};
    EXPECT_EQ(dhSetup(out, privateValue, sizeof privateValue, tooLong, generator),
              cryptoLengthError);
    RandomGenerator unseeded;
    randomInit(unseeded);
    uint8_t prime[64], base[64];
    DhParams params = {prime, 0, base, 0};
    EXPECT_EQ(dhGenerateParams(params, 512, 475, unseeded), cryptoNotSeeded);
}

}  // namespace
