// The Diffie-Hellman group file: made once when missing or short, read as it stands after.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pagepull/ssl/store/dh_params_file.h"
#include "tests/pagepull/ssl/openssl_tool.h"

namespace {

// Loads a group file twice, from a missing or cut-off start, and checks that the first load writes
// a complete one and the second leaves it unchanged. The 136 bytes are two little-endian lengths
// of 64, then the prime at 8 and the generator at 72.
TEST(DhParamsFile, MadeWhenMissingOrShortThenRead) {
    for (const char* start : {"", "4000000040"}) {
        ScratchDir dir;
        const std::string path = dir / "anon.key";
        // A start with no characters writes nothing, leaving the path missing.
        if (*start) WriteFile(path, FromHex(start));
        DhParamsFile made;
        ASSERT_EQ(loadDhParams(path, made), 0);
        Bytes file = ReadFile(path);
        ASSERT_EQ(file.size(), 136u);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), FromHex("4000000040000000"));
        EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 72), Bytes(made.prime, made.prime + 64));
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        DhParamsFile read;
        ASSERT_EQ(loadDhParams(path, read), 0);
        EXPECT_EQ(ReadFile(path), file);
        EXPECT_EQ(read.params.primeLength, 64u);
        EXPECT_EQ(Bytes(read.generator, read.generator + 64), Bytes(file.begin() + 72, file.end()));
    }
}

}  // namespace
