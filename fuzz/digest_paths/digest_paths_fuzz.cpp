// The block functions the processor chose (SHA instructions for SHA-1 and SHA-256, vector
// registers for SHA-512) against the portable ones, from a state and blocks the input gives.
// A difference aborts; where the processor lacks a fast path there is nothing to compare.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pagepull/ssl/crypto/cpu_features.h"
#include "pagepull/ssl/crypto/sha1_blocks.h"
#include "pagepull/ssl/crypto/sha256_blocks.h"
#include "pagepull/ssl/crypto/sha512_blocks.h"

namespace {

template <class Word, size_t StateWords, size_t BlockBytes>
void compare(void (*portable)(Word*, const uint8_t*, size_t),
             void (*fast)(Word*, const uint8_t*, size_t), const uint8_t* data, size_t size) {
    Word first[StateWords] = {}, second[StateWords];
    const size_t stateBytes = size < sizeof first ? size : sizeof first;
    std::memcpy(first, data, stateBytes);
    std::memcpy(second, first, sizeof first);
    const size_t count = (size - stateBytes) / BlockBytes;
    portable(first, data + stateBytes, count);
    fast(second, data + stateBytes, count);
    if (std::memcmp(first, second, sizeof first) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (cpuHasShaInstructions()) {
        compare<uint32_t, 5, 64>(sha1BlocksPortable, sha1BlocksInstructions, data, size);
        compare<uint32_t, 8, 64>(sha256BlocksPortable, sha256BlocksInstructions, data, size);
    }
    if (cpuHasAvx2AndBmi2()) {
        compare<uint64_t, 8, 128>(sha512BlocksPortable, sha512BlocksVector, data, size);
    }
    return 0;
}
