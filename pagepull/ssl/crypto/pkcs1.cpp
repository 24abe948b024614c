/*
 * Builds and checks the padded blocks that go into and come out of the raw RSA operations.
 * pkcs1Pad and pkcs1Open share one layout and one minimum of eight padding bytes, so a block built
 * with a given type and k opens again under the same two values.
 */
#include "pagepull/ssl/crypto/pkcs1.h"

#include <cstring>

#include "pagepull/ssl/crypto/crypto_result.h"

namespace {

constexpr size_t kMinPadding = 8;
constexpr size_t kOverhead = 3 + kMinPadding;

}  // namespace

int pkcs1Pad(uint8_t* block, size_t k, const uint8_t* data, size_t length, uint8_t type,
             RandomGenerator* generator) {
    // k is tested first because k - kOverhead would wrap around for a short k.
    if (k < kOverhead || length > k - kOverhead) return cryptoLengthError;
    // With k = 128 and 20 data bytes, padding is 105, and 3 + 105 + 20 fills the block exactly.
    size_t padding = k - length - 3;
    block[0] = 0x00;
    block[1] = type;
    if (type == kPkcs1Private) {
        std::memset(block + 2, 0xFF, padding);
    } else {
        for (size_t i = 0; i < padding; ++i) {
            // pkcs1Open would take a zero for the separator, so the byte is redrawn until it is
            // non-zero.
            do {
                if (int result = randomGenerate(*generator, block + 2 + i, 1)) return result;
            } while (block[2 + i] == 0);
        }
    }
    block[2 + padding] = 0x00;
    std::memcpy(block + 3 + padding, data, length);
    return cryptoOk;
}

int pkcs1Open(uint8_t* data, size_t* length, const uint8_t* block, size_t k, uint8_t type) {
    if (k < kOverhead || block[0] != 0x00 || block[1] != type) return cryptoDataError;
    size_t i = 2;
    if (type == kPkcs1Private) {
        while (i < k && block[i] == 0xFF) ++i;
    } else {
        while (i < k && block[i] != 0x00) ++i;
    }
    // i now stands where the separator should be; i = 10 is the earliest position that leaves
    // eight padding bytes before it.
    if (i >= k || block[i] != 0x00 || i < 2 + kMinPadding) return cryptoDataError;
    ++i;
    *length = k - i;
    std::memcpy(data, block + i, k - i);
    return cryptoOk;
}
