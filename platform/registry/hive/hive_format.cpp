/*
 * Computes what the hive code cannot take from constants: the header checksum, which value types
 * hold text, and the time as a file time.
 */
#include "platform/registry/hive/hive_format.h"

#include <ctime>

#include "platform/registry/registry.h"

namespace registry::hive {

uint32_t BaseBlockChecksum(std::string_view baseBlock) {
    uint32_t sum = 0;
    for (uint32_t at = 0; at < kChecksumOffset; at += 4) sum ^= Get32(baseBlock, at);
    // The two unused results move to a neighbour, so a stored checksum is never 0 or 0xffffffff.
    if (sum == 0) return 1;
    if (sum == 0xffffffff) return 0xfffffffe;
    return sum;
}

bool IsStringType(uint32_t type) {
    return type == kString || type == kExpandString || type == kMultiString;
}

uint64_t FileTimeNow() {
    // 100-nanosecond steps since 1601-01-01.
    constexpr uint64_t kUnixEpoch = 116444736000000000ULL;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return kUnixEpoch + static_cast<uint64_t>(now.tv_sec) * 10000000ULL +
           static_cast<uint64_t>(now.tv_nsec) / 100;
}

}  // namespace registry::hive
