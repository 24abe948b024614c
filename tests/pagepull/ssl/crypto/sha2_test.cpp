// SHA-256, SHA-384 and SHA-512 against Python's hashlib on random messages of every length
// around the block boundaries, fed in random pieces.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pagepull/ssl/crypto/sha256.h"
#include "pagepull/ssl/crypto/sha512.h"
#include "tests/pagepull/ssl/hex.h"
#include "tests/support/scratch_dir.h"

namespace {

// Splits the message into random pieces, so every buffering path is crossed.
template <class Update>
void Feed(const Bytes& message, std::mt19937& random, Update update) {
    size_t at = 0;
    while (at < message.size()) {
        size_t piece = std::min<size_t>(message.size() - at, random() % 300);
        update(message.data() + at, piece);
        at += piece;
    }
}

std::string Ours(const Bytes& message, std::mt19937& random) {
    Sha256Context ctx256;
    sha256Init(ctx256);
    Feed(message, random, [&](const uint8_t* p, size_t n) { sha256Update(ctx256, p, n); });
    uint8_t d256[kSha256Length];
    sha256Final(ctx256, d256);
    Sha512Context ctx384, ctx512;
    sha384Init(ctx384);
    sha512Init(ctx512);
    Feed(message, random, [&](const uint8_t* p, size_t n) { sha512Update(ctx384, p, n); });
    Feed(message, random, [&](const uint8_t* p, size_t n) { sha512Update(ctx512, p, n); });
    uint8_t d384[kSha384Length], d512[kSha512Length];
    sha512Final(ctx384, d384, sizeof d384);
    sha512Final(ctx512, d512, sizeof d512);
    return ToHex(d256, sizeof d256) + " " + ToHex(d384, sizeof d384) + " " +
           ToHex(d512, sizeof d512);
}

TEST(Sha2, AgreesWithHashlibOnRandomMessages) {
    std::mt19937 random(20270103);
    std::vector<Bytes> messages;
    for (size_t length = 0; length <= 260; ++length) messages.emplace_back(length);
    for (size_t length : {1000u, 4096u, 65537u, 1000003u}) messages.emplace_back(length);
    for (Bytes& message : messages) {
        for (uint8_t& byte : message) byte = uint8_t(random());
    }
    ScratchDir dir;
    {
        std::ofstream out(dir / "messages.txt");
        for (const Bytes& message : messages) out << ToHex(message) << "\n";
    }
    std::string command =
        "/usr/bin/python3 -c \"import hashlib,sys\nfor line in open(sys.argv[1]):\n"
        "  m=bytes.fromhex(line.strip())\n"
        "  print(hashlib.sha256(m).hexdigest(),hashlib.sha384(m).hexdigest(),"
        "hashlib.sha512(m).hexdigest())\" '" +
        dir / "messages.txt" + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream lines(printed);
    std::string expected;
    for (const Bytes& message : messages) {
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(Ours(message, random), expected) << "length " << message.size();
    }
}

TEST(Sha2, Fips180Examples) {
    std::mt19937 random(1);
    const Bytes abc = {'a', 'b', 'c'};
    EXPECT_EQ(Ours(abc, random),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad "
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
              "8086072ba1e7cc2358baeca134c825a7 "
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

}  // namespace
