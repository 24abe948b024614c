// MD5, SHA-1, SHA-256, SHA-384 and SHA-512 against Python's hashlib on random messages of every
// length around the block boundaries, fed in random pieces; the SHA family also on its portable
// block functions, where the processor takes a faster path.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pagepull/ssl/crypto/block_hash.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/crypto/sha1_blocks.h"
#include "pagepull/ssl/crypto/sha256.h"
#include "pagepull/ssl/crypto/sha256_blocks.h"
#include "pagepull/ssl/crypto/sha512.h"
#include "pagepull/ssl/crypto/sha512_blocks.h"
#include "tests/pagepull/ssl/hex.h"
#include "tests/support/scratch_dir.h"

namespace {

// Splits the message into random pieces, so every buffering path is crossed.
template <class Update>
void Feed(const Bytes& message, std::mt19937& random, Update update) {
    // A piece is 0 to 299 bytes long, capped by what is left: with 100 bytes to go, a draw of 250
    // becomes 100. A draw of 0 passes an empty update and the loop simply draws again. For an
    // empty message the update is not called at all.
    for (size_t at = 0; at < message.size();) {
        size_t piece = std::min<size_t>(message.size() - at, random() % 300);
        update(message.data() + at, piece);
        at += piece;
    }
}

// One digest as hex, the context fed in random pieces.
template <class Context, class Init, class Update, class Final>
std::string Digest(const Bytes& message, std::mt19937& random, size_t length, Init init,
                   Update update, Final final) {
    Context ctx;
    init(ctx);
    // The context is captured by reference, so the pieces accumulate in the one object that final
    // then reads.
    Feed(message, random, [&](const uint8_t* p, size_t n) { update(ctx, p, n); });
    std::vector<uint8_t> digest(length);
    final(ctx, digest.data());
    return ToHex(digest.data(), digest.size());
}

std::string Ours(const Bytes& message, std::mt19937& random) {
    // SHA-384 and SHA-512 share a context type and an update function. They differ in the init
    // call and in the length given to sha512Final, which these two lambdas fix so that it fits the
    // two-argument call in Digest.
    const auto sha512 = [](Sha512Context& ctx, uint8_t* d) { sha512Final(ctx, d, kSha512Length); };
    const auto sha384 = [](Sha512Context& ctx, uint8_t* d) { sha512Final(ctx, d, kSha384Length); };
    // The order and the single spaces must match the line the Python script prints. C++ leaves
    // open which operand of + runs first, so the random splits may fall differently, but a digest
    // does not depend on how its message was split.
    return Digest<Md5Context>(message, random, kMd5Length, md5Init, md5Update, md5Final) + " " +
           Digest<Sha1Context>(message, random, kSha1Length, sha1Init, sha1Update, sha1Final) +
           " " +
           Digest<Sha256Context>(message, random, kSha256Length, sha256Init, sha256Update,
                                 sha256Final) +
           " " +
           Digest<Sha512Context>(message, random, kSha384Length, sha384Init, sha512Update, sha384) +
           " " +
           Digest<Sha512Context>(message, random, kSha512Length, sha512Init, sha512Update, sha512);
}

// One SHA digest as hex with the portable block function, whatever this processor offers.
template <class Context, auto Blocks, class Init>
std::string Portable(const Bytes& message, std::mt19937& random, size_t length, Init init) {
    Context ctx;
    init(ctx);
    Feed(message, random,
         [&](const uint8_t* p, size_t n) { blockHashUpdate<Context, Blocks>(ctx, p, n); });
    // The state holds the digest words only once the padding has been processed, so this has to
    // come before the state is read.
    blockHashPad<Context, Blocks>(ctx, true);
    // The word size comes from the state itself: 4 bytes for SHA-1 and SHA-256, 8 for SHA-384 and
    // SHA-512.
    constexpr size_t kWord = sizeof ctx.state[0];
    std::vector<uint8_t> digest(length);
    for (size_t i = 0; i < length; ++i) {
        // Writes the words most significant byte first. With 4-byte words, i = 5 takes word 1 and
        // shifts it by 8 * (4 - 1 - 1) = 16, giving its second highest byte. For SHA-384 the
        // length of 48 stops after six of the 8-byte words, which is the truncation that digest
        // calls for.
        digest[i] = uint8_t(ctx.state[i / kWord] >> (8 * (kWord - 1 - i % kWord)));
    }
    return ToHex(digest.data(), digest.size());
}

// SHA-1, SHA-256, SHA-384 and SHA-512 on the portable block functions.
std::string OursPortable(const Bytes& message, std::mt19937& random) {
    return Portable<Sha1Context, sha1BlocksPortable>(message, random, kSha1Length, sha1Init) + " " +
           Portable<Sha256Context, sha256BlocksPortable>(message, random, kSha256Length,
                                                         sha256Init) +
           " " +
           Portable<Sha512Context, sha512BlocksPortable>(message, random, kSha384Length,
                                                         sha384Init) +
           " " +
           Portable<Sha512Context, sha512BlocksPortable>(message, random, kSha512Length,
                                                         sha512Init);
}

TEST(Digests, AgreeWithHashlibOnRandomMessages) {
    // The fixed seed makes the messages the same on each run. The same generator later draws the
    // piece sizes.
    std::mt19937 random(20270103);
    std::vector<Bytes> messages;
    // Lengths 0 to 260 span two whole 128-byte SHA-512 blocks and four 64-byte ones, so each
    // possible fill of the last block occurs.
    for (size_t length = 0; length <= 260; ++length) messages.emplace_back(length);
    for (size_t length : {1000u, 4096u, 65537u, 1000003u}) messages.emplace_back(length);
    for (Bytes& message : messages) {
        for (uint8_t& byte : message) byte = uint8_t(random());
    }
    ScratchDir dir;
    {
        // The inner scope closes the stream, which flushes it, before Python opens the file.
        std::ofstream out(dir / "messages.txt");
        // The empty message becomes a blank line, which Python turns into empty bytes, so output
        // lines stay in step with the messages.
        for (const Bytes& message : messages) out << ToHex(message) << "\n";
    }
    // The script prints one line per message with the five digests separated by spaces. Its own
    // strings use single quotes because the shell wraps the program in double quotes.
    std::string command =
        "/usr/bin/python3 -c \"import hashlib,sys\nfor line in open(sys.argv[1]):\n"
        "  m=bytes.fromhex(line.strip())\n"
        "  print(*(hashlib.new(n, m).hexdigest() for n in "
        "('md5','sha1','sha256','sha384','sha512')))\" '" +
        dir / "messages.txt" + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    // A non-zero exit status stops the test here, so output cut short by a script error is not
    // compared.
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream lines(printed);
    std::string expected;
    for (const Bytes& message : messages) {
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(Ours(message, random), expected) << "length " << message.size();
        // Drops the MD5 field, which has no portable variant here: its 32 hex digits end at the
        // first space, so the rest starts at index 33.
        EXPECT_EQ(OursPortable(message, random), expected.substr(expected.find(' ') + 1))
            << "portable, length " << message.size();
    }
}

}  // namespace
