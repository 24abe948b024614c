/*
 * Tests RSA encryption, decryption and digest signature checks with a 512-bit key, mostly at the
 * limits: longest input, malformed padding, unusable keys and the exact result code for each
 * refusal. The key comes from the base fixture through key_, and SetUp seeds a generator for the
 * random padding of public encryption. A test that needs a damaged key changes a copy, so the
 * others still find key_ intact. SignBlock skips the padding step, which lets a test choose each
 * byte that the public operation will uncover.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/crypto/rsa_internal.h"
#include "pagepull/ssl/crypto/signature.h"
#include "tests/pagepull/ssl/rsa_keys.h"

namespace {

class Rsa : public OpensslKeySuite {
  protected:
    void SetUp() override {
        randomInit(generator_);
        // A fixed seed, 7 followed by 255 zeros, makes the random padding repeatable.
        uint8_t seed[256] = {7};
        randomUpdate(generator_, seed, sizeof seed);
    }

    // Signs a hand-made 64-byte block with the raw private operation.
    Bytes SignBlock(const Bytes& block) {
        Bytes out(64);
        // ASSERT_EQ cannot be used in a function that returns a value. On failure the test is
        // marked as failed but goes on with whatever out holds.
        EXPECT_EQ(rsaPrivateBlock(out.data(), 64, block.data(), block.size(), key_->privateKey),
                  cryptoOk);
        return out;
    }

    RandomGenerator generator_;
};

TEST_F(Rsa, EncryptLengthLimit) {
    uint8_t data[54] = {1, 2, 3}, out[128], back[128];
    size_t outLength = 0, backLength = 0;
    ASSERT_EQ(rsaPublicEncrypt(out, &outLength, data, 48, key_->publicKey, generator_), cryptoOk);
    EXPECT_EQ(outLength, 64u);
    ASSERT_EQ(rsaPrivateDecrypt(back, &backLength, out, outLength, key_->privateKey), cryptoOk);
    EXPECT_EQ(Bytes(back, back + backLength), Bytes(data, data + 48));
    // PKCS #1 v1.5 padding takes at least 11 bytes, so a 64-byte modulus leaves room for 53. One
    // byte more must be refused with a length error, by the private operation too.
    EXPECT_EQ(rsaPublicEncrypt(out, &outLength, data, 53, key_->publicKey, generator_), cryptoOk);
    EXPECT_EQ(rsaPublicEncrypt(out, &outLength, data, 54, key_->publicKey, generator_),
              cryptoLengthError);
    EXPECT_EQ(rsaPrivateEncrypt(out, &outLength, data, 54, key_->privateKey), cryptoLengthError);
}

TEST_F(Rsa, EncryptNeedsASeededGenerator) {
    RandomGenerator unseeded;
    // Initialised but never given seed data, which public encryption must report instead of
    // padding with predictable bytes.
    randomInit(unseeded);
    uint8_t data[4] = {}, out[128];
    size_t outLength = 0;
    EXPECT_EQ(rsaPublicEncrypt(out, &outLength, data, 4, key_->publicKey, unseeded),
              cryptoNotSeeded);
}

TEST_F(Rsa, PrivateEncryptOpensWithPublicKey) {
    uint8_t data[20] = {9, 8, 7}, out[128], back[128];
    size_t outLength = 0, backLength = 0;
    ASSERT_EQ(rsaPrivateEncrypt(out, &outLength, data, sizeof data, key_->privateKey), cryptoOk);
    ASSERT_EQ(rsaPublicDecrypt(back, &backLength, out, outLength, key_->publicKey), cryptoOk);
    EXPECT_EQ(Bytes(back, back + backLength), Bytes(data, data + sizeof data));
}

TEST_F(Rsa, EvenPrimeIsADataError) {
    // No key has one; the private operation refuses it rather than compute nonsense.
    RsaPrivateKey broken = key_->privateKey;
    // Numbers are stored with the most significant byte first, so the last byte holds the lowest
    // bit, and clearing it makes the second prime even.
    broken.prime[1][kRsaPrimeLength - 1] &= 0xFE;
    uint8_t data[20] = {1}, out[kRsaMaxLength];
    size_t outLength = 0;
    EXPECT_EQ(rsaPrivateEncrypt(out, &outLength, data, sizeof data, broken), cryptoDataError);
}

TEST_F(Rsa, PrimesInEitherOrder) {
    // OpenSSL writes the larger prime first; with the two swapped, q exceeds p and the
    // recombination must still come out right.
    RsaPrivateKey swapped = key_->privateKey;
    std::swap(swapped.prime[0], swapped.prime[1]);
    // Each exponent belongs to its own prime, so the two must be swapped together with the primes.
    std::swap(swapped.primeExponent[0], swapped.primeExponent[1]);
    BigDigit p[kBigDigits], q[kBigDigits], inverse[kBigDigits];
    bnDecode(p, kBigDigits, swapped.prime[0], kRsaPrimeLength);
    bnDecode(q, kBigDigits, swapped.prime[1], kRsaPrimeLength);
    // Confirms the premise of the test: without q above p the swapped case would not be exercised.
    ASSERT_GT(bnCmp(q, p, kBigDigits), 0);
    // The coefficient is the inverse of q modulo p. After the swap the old one belongs to the
    // wrong prime and has to be computed again.
    bnModInv(inverse, q, p, kBigDigits);
    bnEncode(swapped.coefficient, kRsaPrimeLength, inverse, kBigDigits);
    uint8_t data[20] = {9, 8, 7}, out[128], back[128];
    size_t outLength = 0, backLength = 0;
    for (int i = 0; i < 8; ++i) {
        // Gives 0, 37 and so on up to 222, then 259 - 256 = 3, so eight different messages go
        // through the recombination.
        data[5] = uint8_t(i * 37);
        ASSERT_EQ(rsaPrivateEncrypt(out, &outLength, data, sizeof data, swapped), cryptoOk);
        ASSERT_EQ(rsaPublicDecrypt(back, &backLength, out, outLength, key_->publicKey), cryptoOk);
        EXPECT_EQ(Bytes(back, back + backLength), Bytes(data, data + sizeof data));
    }
}

TEST_F(Rsa, OpeningRules) {
    struct Case {
        const char* what;
        size_t padding;
        uint8_t first, type, padByte;
        int expected;
    };
    const Case cases[] = {
        {"eight bytes of 0xFF", 8, 0x00, 0x01, 0xFF, cryptoOk},
        {"seven bytes of 0xFF", 7, 0x00, 0x01, 0xFF, cryptoDataError},
        {"type 2 block", 8, 0x00, 0x02, 0xFF, cryptoDataError},
        {"non-zero first byte", 8, 0x01, 0x01, 0xFF, cryptoDataError},
        {"padding byte not 0xFF", 8, 0x00, 0x01, 0xFE, cryptoDataError},
    };
    for (const Case& c : cases) {
        Bytes block(64, 0xAA);
        block[0] = c.first;
        block[1] = c.type;
        std::memset(block.data() + 2, c.padByte, c.padding);
        // The zero byte ends the padding. With 8 padding bytes it sits at index 10 and the 0xAA
        // data fills the 53 bytes from 11 on; with 7 it sits at index 9.
        block[2 + c.padding] = 0x00;
        Bytes signature = SignBlock(block);
        uint8_t out[128];
        size_t outLength = 0;
        EXPECT_EQ(rsaPublicDecrypt(out, &outLength, signature.data(), 64, key_->publicKey),
                  c.expected)
            << c.what;
        if (c.expected == cryptoOk) {
            EXPECT_EQ(outLength, 64 - 11u);
        }
    }
    // With 0xFF right to the end there is no zero byte to close the padding, so the search for it
    // must stop at the end of the block and fail.
    Bytes noSeparator(64, 0xFF);
    noSeparator[0] = 0;
    noSeparator[1] = 1;
    Bytes signature = SignBlock(noSeparator);
    uint8_t out[128];
    size_t outLength = 0;
    EXPECT_EQ(rsaPublicDecrypt(out, &outLength, signature.data(), 64, key_->publicKey),
              cryptoDataError);
}

TEST_F(Rsa, HostileInputs) {
    uint8_t out[128];
    size_t outLength = 0;
    Bytes modulus(key_->publicKey.modulus + 64, key_->publicKey.modulus + 128);
    // Input equal to the modulus, to both operations.
    EXPECT_EQ(rsaPublicDecrypt(out, &outLength, modulus.data(), 64, key_->publicKey),
              cryptoDataError);
    EXPECT_EQ(rsaPrivateDecrypt(out, &outLength, modulus.data(), 64, key_->privateKey),
              cryptoDataError);
    // Longer than the modulus.
    Bytes longer(65, 0x01);
    EXPECT_EQ(rsaPublicDecrypt(out, &outLength, longer.data(), 65, key_->publicKey),
              cryptoLengthError);
    EXPECT_EQ(rsaPrivateDecrypt(out, &outLength, longer.data(), 65, key_->privateKey),
              cryptoLengthError);
    // A zero modulus and a key that claims more than 4096 bits.
    RsaPublicKey zero = {};
    // A plausible size gets past the length check, so the zero modulus itself must be what is
    // refused.
    zero.bits = 512;
    zero.exponent[kRsaMaxLength - 1] = 3;
    uint8_t data[8] = {};
    EXPECT_EQ(rsaPublicEncrypt(out, &outLength, data, 8, zero, generator_), cryptoDataError);
    EXPECT_EQ(rsaPublicDecrypt(out, &outLength, data, 8, zero), cryptoDataError);
    RsaPrivateKey zeroPrivate = {};
    zeroPrivate.bits = 512;
    EXPECT_EQ(rsaPrivateDecrypt(out, &outLength, data, 8, zeroPrivate), cryptoDataError);
    RsaPublicKey huge = key_->publicKey;
    // One byte above the longest supported size, while the key material stays valid, so the
    // refusal can only come from the stated size.
    huge.bits = kRsaMaxBits + 8;
    EXPECT_EQ(rsaPublicEncrypt(out, &outLength, data, 8, huge, generator_), cryptoLengthError);
    EXPECT_EQ(rsaPublicDecrypt(out, &outLength, data, 8, huge), cryptoLengthError);
}

TEST_F(Rsa, SignatureResults) {
    const uint8_t data[] = "signed data";
    // One byte longer than the longest modulus supported, which is a length error. The 65 bytes
    // used next are only too long for this key and give a different result.
    Bytes signature(kRsaMaxLength + 1, 0x01);
    EXPECT_EQ(verifyDigestSignature(digestMd5, data, sizeof data, signature.data(),
                                    signature.size(), key_->publicKey),
              cryptoLengthError);
    // Longer than this 512-bit modulus but within the longest one: cannot be opened.
    EXPECT_EQ(
        verifyDigestSignature(digestMd5, data, sizeof data, signature.data(), 65, key_->publicKey),
        cryptoSignatureUnreadable);
    // The signature bytes are not a real signature either, so this also shows that an unknown kind
    // is reported ahead of a signature that fails to open.
    EXPECT_EQ(verifyDigestSignature(4, data, sizeof data, signature.data(), 64, key_->publicKey),
              cryptoUnknownDigest);
}

}  // namespace
