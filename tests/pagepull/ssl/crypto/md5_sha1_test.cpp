// MD5 and SHA-1 against Python's hashlib on random messages of every length around the block
// boundaries, fed in random pieces.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "tests/pagepull/ssl/hex.h"
#include "tests/support/scratch_dir.h"

namespace {

// Splits the message into random pieces, so every buffering path is crossed.
template <class Update>
void Feed(const Bytes& message, std::mt19937& random, Update update) {
    // Pieces run from 0 to 299 bytes, cut to what is left, so empty updates occur too and a short
    // message may go in whole. The position moves only by what was passed, so no byte is skipped
    // or repeated.
    for (size_t at = 0; at < message.size();) {
        size_t piece = std::min<size_t>(message.size() - at, random() % 300);
        update(message.data() + at, piece);
        at += piece;
    }
}

std::string Ours(const Bytes& message, std::mt19937& random) {
    Md5Context md5;
    md5Init(md5);
    // Each digest gets its own pass over the message. The generator has moved on by the second
    // pass, so the two are usually split at different places.
    Feed(message, random, [&](const uint8_t* p, size_t n) { md5Update(md5, p, n); });
    Sha1Context sha1;
    sha1Init(sha1);
    Feed(message, random, [&](const uint8_t* p, size_t n) { sha1Update(sha1, p, n); });
    uint8_t d5[kMd5Length], d1[kSha1Length];
    md5Final(md5, d5);
    sha1Final(sha1, d1);
    return ToHex(d5, sizeof d5) + " " + ToHex(d1, sizeof d1);
}

TEST(Md5Sha1, AgreeWithHashlibOnRandomMessages) {
    std::mt19937 random(20270103);
    std::vector<Bytes> messages;
    // Lengths 0 to 200 cover each remainder modulo the 64-byte block of both digests at least
    // three times.
    for (size_t length = 0; length <= 200; ++length) messages.emplace_back(length);
    for (size_t length : {1000u, 4096u, 65537u, 1000003u}) messages.emplace_back(length);
    for (Bytes& message : messages) {
        for (uint8_t& byte : message) byte = uint8_t(random());
    }
    ScratchDir dir;
    {
        // Leaving the scope closes and flushes the file before the script reads it.
        std::ofstream out(dir / "messages.txt");
        for (const Bytes& message : messages) out << ToHex(message) << "\n";
    }
    // Python's print puts one space between its two arguments, the same form Ours returns.
    std::string command =
        "/usr/bin/python3 -c \"import hashlib,sys\nfor line in open(sys.argv[1]):\n"
        "  m=bytes.fromhex(line.strip())\n"
        "  print(hashlib.md5(m).hexdigest(),hashlib.sha1(m).hexdigest())\" '" +
        dir / "messages.txt" + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    // The exit status is checked before the lines are used, so a failed script is reported as
    // such.
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream lines(printed);
    std::string expected;
    for (const Bytes& message : messages) {
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(Ours(message, random), expected) << "length " << message.size();
    }
}

}  // namespace
