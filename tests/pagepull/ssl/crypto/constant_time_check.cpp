// Modular exponentiation, the RSA private operation and the digests with their secrets marked
// undefined
// for valgrind's memcheck, which then reports every branch and every memory address computed
// from them; run under valgrind by ctest, any report fails the run. Only lengths stay
// defined: the top digit of each secret number, and the lowest byte of a modulus (an odd
// one takes the Montgomery route). The disabled canary branches on a secret on purpose, so
// the test that expects its run to fail shows that memcheck sees such a branch. Valgrind's
// virtual processor reports no AVX-512, so the private operation takes the 64-bit rows here.

#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/montgomery.h"
#include "pagepull/ssl/crypto/rsa_internal.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/crypto/sha256.h"
#include "pagepull/ssl/crypto/sha512.h"
#include "pagepull/ssl/crypto/sha512_blocks.h"
#include "tests/pagepull/ssl/rsa_keys.h"

namespace {

// Marks all digits but the top one of a number of `digits` digits, the low byte excepted.
void MarkSecret(BigDigit* a, int digits) {
    VALGRIND_MAKE_MEM_UNDEFINED(reinterpret_cast<uint8_t*>(a) + 1,
                                sizeof(BigDigit) * (digits - 1) - 1);
}

// The same for a big-endian number right-aligned in a key record's field.
void MarkSecret(uint8_t* field, size_t size) {
    size_t first = 0;
    while (first < size && field[first] == 0) ++first;
    size_t topDigitEnd = size - (size - first - 1) / 4 * 4;  // just past its top digit
    VALGRIND_MAKE_MEM_UNDEFINED(field + topDigitEnd, size - topDigitEnd - 1);
}

// Valgrind's virtual processor hides some features from cpuid but runs them.
bool CpuHas(std::initializer_list<const char*> features) {
    std::ifstream in("/proc/cpuinfo");
    std::set<std::string> words{std::istream_iterator<std::string>(in), {}};
    for (const char* feature : features) {
        if (!words.count(feature)) return false;
    }
    return true;
}

bool CpuHasMultiplyAdd() {
    return CpuHas({"adx", "bmi2"});
}

uint32_t state = 20270103;

BigDigit NextDigit() {
    state = state * 1664525u + 1013904223u;
    return state ^ (state >> 13);
}

class ConstantTime : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!RUNNING_ON_VALGRIND) GTEST_SKIP() << "run under valgrind by ctest";
    }
};

TEST_F(ConstantTime, ModularExponentiation) {
    for (bool multiplyAdd : {false, true}) {
        if (multiplyAdd && !CpuHasMultiplyAdd()) continue;
        for (int bits : {512, 1024, 2048, 4096}) {
            int digits = bits / 32;
            BigDigit m[kBigDigits] = {}, b[kBigDigits] = {}, e[kBigDigits] = {};
            BigDigit out[kBigDigits], reference[kBigDigits];
            for (int i = 0; i < digits; ++i) {
                m[i] = NextDigit();
                b[i] = NextDigit();
                e[i] = NextDigit();
            }
            m[0] |= 1;
            m[digits - 1] |= 0x80000000u;
            e[digits - 1] |= 0x80000000u;
            bnModExpPublic(reference, b, e, digits, m, digits);
            MarkSecret(m, digits);
            MarkSecret(e, digits);
            VALGRIND_MAKE_MEM_UNDEFINED(b, sizeof(BigDigit) * digits);
            Montgomery mont;
            Limb base[kLimbs], power[kLimbs];
            ASSERT_TRUE(montgomerySetup(mont, m, digits));
            montgomeryChooseRows(mont, multiplyAdd);
            montgomeryEnter(base, b, digits, mont);
            montgomeryPower(power, base, e, digits, true, mont);
            montgomeryLeave(out, digits, power, mont);
            VALGRIND_MAKE_MEM_DEFINED(out, sizeof out);
            EXPECT_EQ(0, std::memcmp(out, reference, sizeof(BigDigit) * digits)) << bits;
        }
    }
}

TEST_F(ConstantTime, RsaPrivateOperation) {
    ScratchDir dir;
    for (unsigned bits : {1024u, 2048u}) {
        OpensslKey key;
        MakeOpensslKey(dir, bits, "key" + std::to_string(bits), key);
        size_t k = bits / 8;
        uint8_t in[kRsaMaxLength] = {}, out[kRsaMaxLength], back[kRsaMaxLength];
        for (size_t i = 1; i < k; ++i) in[i] = uint8_t(NextDigit());
        RsaPrivateKey secret = key.privateKey;
        for (uint8_t* field : {secret.prime[0], secret.prime[1], secret.primeExponent[0],
                               secret.primeExponent[1], secret.coefficient}) {
            MarkSecret(field, kRsaPrimeLength);
        }
        ASSERT_EQ(rsaPrivateBlock(out, k, in, k, secret), 0);
        VALGRIND_MAKE_MEM_DEFINED(out, sizeof out);
        ASSERT_EQ(rsaPublicBlock(back, k, out, k, key.publicKey), 0);
        EXPECT_EQ(0, std::memcmp(back, in, k)) << bits;
    }
}

// A secret message of every length around the block boundaries; only its length is known.
TEST_F(ConstantTime, Digests) {
    for (size_t length = 0; length <= 300; length += 7) {
        Bytes message(length);
        for (uint8_t& byte : message) byte = uint8_t(NextDigit());
        VALGRIND_MAKE_MEM_UNDEFINED(message.data(), length);
        uint8_t digest[kSha512Length];
        md5(message.data(), length, digest);
        Sha1Context sha1;
        sha1Init(sha1);
        sha1Update(sha1, message.data(), length);
        sha1Final(sha1, digest);
        Sha256Context sha256;
        sha256Init(sha256);
        sha256Update(sha256, message.data(), length);
        sha256Final(sha256, digest);
        Sha512Context sha512;
        sha512Init(sha512);
        sha512Update(sha512, message.data(), length);
        sha512Final(sha512, digest, sizeof digest);
    }
}

// Both SHA-512 block functions, whichever sha512Update takes here, on secret blocks from a
// secret state.
TEST_F(ConstantTime, Sha512Blocks) {
    using Blocks = void (*)(uint64_t*, const uint8_t*, size_t);
    std::vector<Blocks> paths = {sha512BlocksPortable};
    if (CpuHas({"avx2", "bmi1", "bmi2"})) paths.push_back(sha512BlocksVector);
    for (Blocks path : paths) {
        uint64_t state[8];
        uint8_t blocks[3 * 128];
        for (uint64_t& word : state) word = uint64_t(NextDigit()) << 32 | NextDigit();
        for (uint8_t& byte : blocks) byte = uint8_t(NextDigit());
        VALGRIND_MAKE_MEM_UNDEFINED(state, sizeof state);
        VALGRIND_MAKE_MEM_UNDEFINED(blocks, sizeof blocks);
        path(state, blocks, 3);
    }
}

TEST_F(ConstantTime, DISABLED_Canary) {
    BigDigit secret[2] = {NextDigit(), NextDigit()};
    MarkSecret(secret, 2);
    if (secret[0] & 0x100) std::puts("secret bit set");
}

}  // namespace
