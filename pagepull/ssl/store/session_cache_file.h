#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "pagepull/ssl/byte_range.h"

// The process's session cache and the file it lives in: format byte 1, a 32-bit little-endian
// entry count, then per entry the key and value lengths (32-bit little-endian) and their bytes.
// Values hold master secrets, so they are wiped before their memory goes.
struct SessionCacheEntry {
    std::vector<uint8_t> key;
    std::vector<uint8_t> value;
    ~SessionCacheEntry();
};

struct SessionCache {
    std::string path;
    bool open = false;      // the file was read or created: it is written back on save
    bool attached = false;  // the file parsed: sessions may be looked up and stored
    std::list<SessionCacheEntry> entries;  // most recent first
};

// Reads the file at path, or creates it (mode 0600) holding no entries. 0 when the cache may
// be attached; errUnsupported for another format, errIo for a short or unreadable file (the
// entries read so far stay and are written back), errIo when it can be neither read nor made.
int openSessionCache(const std::string& path, SessionCache& cache);

// Writes the entries to a new file beside the old one and renames it over it, so readers only
// ever see a whole file; then forgets them. 0, or errIo.
int saveSessionCache(SessionCache& cache);

// The engine's cache hooks over a SessionCache.
int sessionCacheAdd(SessionCache& cache, uint32_t keyLength, const uint8_t* key,
                    uint32_t valueLength, const uint8_t* value);
// *value points into the cache and stays valid until the next change of it.
int sessionCacheGet(SessionCache& cache, uint32_t keyLength, const uint8_t* key, ByteRange* value);
int sessionCacheDelete(SessionCache& cache, uint32_t keyLength, const uint8_t* key);

// Writes bytes to a new file in path's folder (mode 0600) and renames it over path.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes);
