#include "tabrex/random_delimiter.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/random/random_bytes.h"

std::string RandomDelimiter(size_t length) {
    constexpr unsigned kFirst = '!';
    constexpr unsigned kCount = '~' - '!' + 1;
    // Bytes at or above the last whole multiple of kCount are dropped, so every character is
    // equally likely.
    constexpr unsigned kLimit = 256 / kCount * kCount;
    length = std::min<size_t>(length, 128);
    std::string delimiter = "--";
    unsigned char pool[256];
    while (delimiter.size() < length + 2) {
        if (!quartet::RandomBytes(pool, sizeof pool)) {
            throw std::system_error(errno, std::generic_category(), "random source");
        }
        for (unsigned char byte : pool) {
            if (byte < kLimit && delimiter.size() < length + 2) {
                delimiter += static_cast<char>(kFirst + byte % kCount);
            }
        }
    }
    return delimiter;
}
