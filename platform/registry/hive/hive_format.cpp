#include "platform/registry/hive/hive_format.h"

#include <ctime>

#include "platform/registry/registry.h"

namespace registry::hive {

uint32_t BaseBlockChecksum(std::string_view baseBlock) {
    uint32_t sum = 0;
    for (uint32_t at = 0; at < kChecksumOffset; at += 4) sum ^= Get32(baseBlock, at);
    if (sum == 0) return 1;
    if (sum == 0xffffffff) return 0xfffffffe;
    return sum;
}

std::string Widen(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Narrow(std::string_view utf16) {
    std::string out;
    out.reserve(utf16.size() / 2 + 1);
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        uint16_t unit = Get16(utf16, i);
        out += unit <= 0xff ? static_cast<char>(unit) : '?';
    }
    // An odd last byte is kept as it stands.
    if (utf16.size() % 2 == 1) out += utf16.back();
    return out;
}

bool IsStringType(uint32_t type) {
    return type == kString || type == kExpandString || type == kMultiString;
}

uint16_t UpperCase(uint16_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7) return c - 32;
    if (c == 0xff) return 0x178;
    return c;
}

uint32_t NameHash(std::string_view name) {
    uint32_t hash = 0;
    for (char c : name) hash = hash * 37 + UpperCase(static_cast<unsigned char>(c));
    return hash;
}

bool NameBefore(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        uint16_t x = UpperCase(static_cast<unsigned char>(a[i]));
        uint16_t y = UpperCase(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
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
