// Feeds arbitrary bytes to the session cache file: read, looked up, changed and written back,
// after which the file must read again.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "pagepull/ssl/store/session_cache_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static const std::string path = FuzzScratchDir("session_cache_file_fuzz") + "/sessions";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    SessionCache cache;
    openSessionCache(path, cache);
    const uint8_t key[8] = {127, 0, 0, 1, 0xBB, 1, 0, 0};
    ByteRange found;
    if (sessionCacheGet(cache, sizeof key, key, &found) == 0) {
        sessionCacheDelete(cache, sizeof key, key);
    }
    sessionCacheAdd(cache, sizeof key, key, uint32_t(size < 96 ? size : 96), data);
    saveSessionCache(cache);
    if (openSessionCache(path, cache) != 0) std::abort();
    saveSessionCache(cache);
    ::unlink(path.c_str());
    return 0;
}
