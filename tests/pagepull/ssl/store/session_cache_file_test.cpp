// The session cache file: created when missing, read back, refused in another format or torn,
// and always replaced whole.

#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/store/session_cache_file.h"
#include "tests/pagepull/ssl/openssl_tool.h"

namespace {

// Opens, fills, saves and reopens session cache files and compares them with literal bytes, which
// pins down the format: a byte 01, a 4-byte little-endian entry count, then for an entry its key
// length, value length, key and value. The small helpers turn strings into the bytes the cache
// calls take. Damaged, oversized and unreachable files follow, with checks on the result code, the
// cache's flags and what a later save leaves on disk.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Returns void because ASSERT_EQ needs that; a failure leaves this helper but not the calling
// test. The temporaries made by Text live until the call has returned.
void Add(SessionCache& cache, const std::string& key, const std::string& value) {
    ASSERT_EQ(sessionCacheAdd(cache, uint32_t(key.size()), Text(key).data(), uint32_t(value.size()),
                              Text(value).data()),
              0);
}

// Gives "-" for a key that is not found, so a test must not store that as a value.
std::string Get(SessionCache& cache, const std::string& key) {
    ByteRange value;
    if (sessionCacheGet(cache, uint32_t(key.size()), Text(key).data(), &value) != 0) return "-";
    return std::string(value.data, value.data + value.length);
}

// Counts the directory's entries, so a temporary file left behind by a save would show up.
int FilesIn(const ScratchDir& dir) {
    return int(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

TEST(SessionCacheFile, MadeWhenMissingAndReadBack) {
    ScratchDir dir;
    const std::string path = dir / "pagepull.db";
    SessionCache cache;
    ASSERT_EQ(openSessionCache(path, cache), 0);
    EXPECT_EQ(ReadFile(path), FromHex("0100000000"));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Add(cache, "peer-one", "first");
    Add(cache, "peer-two", "second");
    Add(cache, "peer-one", "replaced");
    ASSERT_EQ(saveSessionCache(cache), 0);
    // The count is 2, not 3, as the second value for peer-one replaced the first. The replacement
    // also moved that entry behind peer-two, though it was added earlier.
    EXPECT_EQ(ReadFile(path),
              Concat({FromHex("0102000000"), FromHex("0800000006000000"), Text("peer-twosecond"),
                      FromHex("0800000008000000"), Text("peer-onereplaced")}));
    EXPECT_EQ(FilesIn(dir), 1);

    ASSERT_EQ(openSessionCache(path, cache), 0);
    EXPECT_EQ(Get(cache, "peer-one"), "replaced");
    EXPECT_EQ(Get(cache, "peer-two"), "second");
    EXPECT_EQ(sessionCacheDelete(cache, 8, Text("peer-two").data()), 0);
    EXPECT_EQ(sessionCacheDelete(cache, 8, Text("peer-two").data()), errSessionNotFound);
    EXPECT_EQ(Get(cache, "peer-two"), "-");
}

struct DamagedCase {
    const char* name;
    const char* hex;
    int result;
    const char* savedHex;  // the file after the save
};

// In the last case the count says 2 and the second entry promises a 5-byte value that is not
// there. The first entry, 6b with value 76, was already read and stays in the cache, so the save
// writes it back with a count of 1.
const DamagedCase kDamaged[] = {
    {"other format", "0200000000", errUnsupported, "0100000000"},
    {"empty", "", errIo, "0100000000"},
    {"short count", "0101", errIo, "0100000000"},
    {"entry cut short",
     "01020000000100000001000000"
     "6b76"
     "0100000005000000"
     "6b",
     errIo,
     "01010000000100000001000000"
     "6b76"},
};

TEST(SessionCacheFile, DamagedFileAttachesNothingAndIsReplaced) {
    for (const DamagedCase& c : kDamaged) {
        ScratchDir dir;
        const std::string path = dir / "pagepull.db";
        WriteFile(path, FromHex(c.hex));
        SessionCache cache;
        EXPECT_EQ(openSessionCache(path, cache), c.result) << c.name;
        EXPECT_FALSE(cache.attached) << c.name;
        ASSERT_EQ(saveSessionCache(cache), 0) << c.name;
        EXPECT_EQ(ReadFile(path), FromHex(c.savedHex)) << c.name;
    }
}

// A cache file of a terabyte, all holes, or merely longer than any cache: read no further than
// its size says it may be, refused, and replaced at the save.
TEST(SessionCacheFile, HugeFileIsRefusedWithoutReadingIt) {
    // The second size is 16777217, one byte over 16 MiB.
    for (off_t size : {off_t(1) << 40, off_t(16 << 20) + 1}) {
        ScratchDir dir;
        const std::string path = dir / "pagepull.db";
        // A valid empty cache at the start, so the refusal can come only from the size. truncate
        // then extends the file without writing data.
        WriteFile(path, FromHex("0100000000"));
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        SessionCache cache;
        EXPECT_EQ(openSessionCache(path, cache), errIo) << size;
        EXPECT_FALSE(cache.attached);
        ASSERT_EQ(saveSessionCache(cache), 0);
        EXPECT_EQ(ReadFile(path), FromHex("0100000000"));
    }
}

TEST(SessionCacheFile, FolderThatCannotHoldItLeavesNothingToSave) {
    ScratchDir dir;
    SessionCache cache;
    // The parent folder does not exist and is not created. The cache stays closed, so the save
    // below succeeds without writing.
    EXPECT_EQ(openSessionCache(dir / "missing/pagepull.db", cache), errIo);
    EXPECT_FALSE(cache.open);
    EXPECT_EQ(saveSessionCache(cache), 0);
    EXPECT_EQ(FilesIn(dir), 0);
}

}  // namespace
