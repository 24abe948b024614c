/*
 * Keeps a session cache in memory and stores it as one binary file. openSessionCache reads the
 * file through readWhole and parseEntries, or creates it; the add, get and delete calls then work
 * on the list alone, and saveSessionCache writes the list out through replaceFile and empties it.
 * The open flag ties the two ends together, because a save without a successful read or creation
 * does nothing. Values are secret, so buffers that held them are wiped before they are freed or
 * reused.
 */
#include "pagepull/ssl/store/session_cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/store/little_endian.h"

namespace {

constexpr uint8_t kFormat = 1;
// The format byte and the four count bytes. A cache without entries is just these five bytes: 1,
// 0, 0, 0, 0.
constexpr size_t kHeader = 5;
// Far beyond what a user's sessions take (a session with its chain is a few kilobytes).
constexpr size_t kMaxFileSize = 16u << 20;

// Reaches size() bytes, not the capacity, so a vector has to be wiped before it is shrunk or
// reallocated. An empty one is skipped because its data() may be null.
void wipeBytes(std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) secureWipe(bytes.data(), bytes.size());
}

// The whole file, read straight into its buffer so no copy of the secrets is left behind;
// false when it cannot be read or holds more than a cache ever needs (a huge or sparse file is
// refused before anything is allocated for it).
bool readWhole(int fd, std::vector<uint8_t>& bytes) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size < 0 || info.st_size > off_t(kMaxFileSize)) {
        return false;
    }
    // One byte more than the size: a file that grew meanwhile shows as too long.
    bytes.resize(size_t(info.st_size) + 1);
    size_t filled = 0;
    // A read may return less than asked, so the loop goes on until the buffer is full or the file
    // ends. With a size of 17 the buffer has 18 bytes: an unchanged file stops at 17, a grown one
    // fills 18 and is refused below, as is one that ended early.
    while (filled < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += size_t(got);
    }
    bool whole = filled == size_t(info.st_size);
    // The bytes dropped here are still the zeros from the first resize, so wiping the remaining
    // ones is enough.
    bytes.resize(filled);  // shrinking keeps the block, which the caller wipes
    return whole;
}

// Adds entries as it goes and leaves them in the cache when a later one is cut short. The format
// is tested before the header length, so a one-byte file of another format gives errUnsupported,
// not errIo.
int parseEntries(const std::vector<uint8_t>& bytes, SessionCache& cache) {
    if (bytes.empty()) return errIo;
    if (bytes[0] != kFormat) return errUnsupported;
    if (bytes.size() < kHeader) return errIo;
    uint32_t count = getLittle32(bytes.data() + 1);
    size_t at = kHeader;
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 8) return errIo;
        size_t keyLength = getLittle32(bytes.data() + at);
        size_t valueLength = getLittle32(bytes.data() + at + 4);
        at += 8;
        // at never passes the end, and comparing with what is left avoids sums that could wrap. In
        // a 20-byte file the first key starts at 13 with 7 bytes left: a key of 4 leaves 3, so a
        // value length of 4 is refused.
        if (keyLength > bytes.size() - at || valueLength > bytes.size() - at - keyLength) {
            return errIo;
        }
        // The file lists the oldest entry first, so adding at the front turns A, B in the file
        // into B, A in the list, with the most recent leading.
        SessionCacheEntry& entry = cache.entries.emplace_front();
        entry.key.assign(bytes.begin() + at, bytes.begin() + at + keyLength);
        at += keyLength;
        entry.value.assign(bytes.begin() + at, bytes.begin() + at + valueLength);
        at += valueLength;
    }
    return 0;
}

// A linear search by exact length and content. The length is compared first, which keeps
// std::equal inside the stored key.
std::list<SessionCacheEntry>::iterator find(SessionCache& cache, uint32_t keyLength,
                                            const uint8_t* key) {
    return std::find_if(cache.entries.begin(), cache.entries.end(), [&](const auto& entry) {
        return entry.key.size() == keyLength && std::equal(key, key + keyLength, entry.key.data());
    });
}

}  // namespace

// Runs on erase, on clear and when the list itself goes, so removing an entry needs no separate
// wipe.
SessionCacheEntry::~SessionCacheEntry() {
    wipeBytes(value);
}

// The old file stays untouched until the rename, and a failure at any step removes the temporary
// file instead. The temporary file lies in the same folder because rename cannot cross file
// systems.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the X characters in place, so temporary then holds the real name that
    // rename and unlink need.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool written = ::fchmod(fd, 0600) == 0;
    for (size_t done = 0; written && done < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write may take only part: of 1000 bytes it may accept 600, and the next round offers
        // the other 400. A result of 0 counts as failure, or the loop might never end.
        written = put > 0;
        if (written) done += size_t(put);
    }
    // close stands first so that the descriptor is released even after a failed write, and its own
    // error also counts.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

int openSessionCache(const std::string& path, SessionCache& cache) {
    cache.entries.clear();
    cache.path = path;
    // Cleared before anything can fail, so after an early return a save does not touch the file.
    cache.open = cache.attached = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist is created. Any other error, such as a refused
        // permission, must not lead to replacing what is there.
        if (errno != ENOENT || !replaceFile(path, {kFormat, 0, 0, 0, 0})) return errIo;
        cache.open = cache.attached = true;
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool read = readWhole(fd, bytes);
    ::close(fd);
    int result = read ? parseEntries(bytes, cache) : errIo;
    wipeBytes(bytes);
    cache.open = true;
    cache.attached = result == 0;
    return result;
}

int saveSessionCache(SessionCache& cache) {
    if (!cache.open) return 0;
    size_t size = kHeader;
    for (const SessionCacheEntry& entry : cache.entries) {
        size += 8 + entry.key.size() + entry.value.size();
    }
    // All of it at once: a grown vector would leave copies of secrets behind.
    std::vector<uint8_t> bytes;
    // The exact size, so no insert below reallocates. One entry with a 32-byte key and a 48-byte
    // value takes 5 + 8 + 80 = 93 bytes.
    bytes.reserve(size);
    bytes.push_back(kFormat);
    putLittle32(bytes, uint32_t(cache.entries.size()));
    // Read back front first, so the oldest goes first to keep the order.
    for (auto entry = cache.entries.rbegin(); entry != cache.entries.rend(); ++entry) {
        putLittle32(bytes, uint32_t(entry->key.size()));
        putLittle32(bytes, uint32_t(entry->value.size()));
        bytes.insert(bytes.end(), entry->key.begin(), entry->key.end());
        bytes.insert(bytes.end(), entry->value.begin(), entry->value.end());
    }
    bool saved = replaceFile(cache.path, bytes);
    wipeBytes(bytes);
    // Done even when the write failed: the entries are gone then, and a second save returns 0
    // without writing.
    cache.entries.clear();
    cache.open = cache.attached = false;
    return saved ? 0 : errIo;
}

// Stores a value under a key and makes that entry the most recent; an existing key keeps its one
// entry. The value must not point into the entry being replaced, as the old bytes are wiped before
// the new ones are copied.
int sessionCacheAdd(SessionCache& cache, uint32_t keyLength, const uint8_t* key,
                    uint32_t valueLength, const uint8_t* value) {
    auto found = find(cache, keyLength, key);
    if (found != cache.entries.end()) {
        // Relinks the node without copying its bytes, so no second copy of the secret arises.
        cache.entries.splice(cache.entries.begin(), cache.entries, found);
    } else {
        cache.entries.emplace_front().key.assign(key, key + keyLength);
    }
    std::vector<uint8_t>& stored = cache.entries.front().value;
    // Must come before assign, which may free the old block or, for a shorter value, leave the old
    // tail beyond size(), where the destructor's wipe does not reach.
    wipeBytes(stored);
    stored.assign(value, value + valueLength);
    return 0;
}

// Leaves the order of the list alone: a lookup does not make an entry more recent, only
// sessionCacheAdd does.
int sessionCacheGet(SessionCache& cache, uint32_t keyLength, const uint8_t* key, ByteRange* value) {
    auto found = find(cache, keyLength, key);
    if (found == cache.entries.end()) return errSessionNotFound;
    *value = ByteRange{uint32_t(found->value.size()), found->value.data()};
    return 0;
}

int sessionCacheDelete(SessionCache& cache, uint32_t keyLength, const uint8_t* key) {
    auto found = find(cache, keyLength, key);
    if (found == cache.entries.end()) return errSessionNotFound;
    cache.entries.erase(found);
    return 0;
}
