/*
 * Checks MD2, MD5 and SHA-1, and the interface that selects a digest by kind, against fixed known
 * answers. The hex helpers each run one algorithm over a string and return text that a test
 * compares with the expected hex. They feed the data differently: Md2Hex in a single update,
 * Md5Hex through the one-shot call, Sha1Hex byte by byte. A streaming context needs its init
 * first, then the updates, then the final call, and initialising it again starts a new message.
 */
#include <gtest/gtest.h>

#include <string>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/digest.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "tests/pagepull/ssl/hex.h"

namespace {

struct Vector {
    std::string message;
    const char* digest;
};

// These 62 bytes leave only two free in a 64-byte MD5 block, so the marker byte and the 8-byte
// length of the padding spill into a second block.
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Eighty bytes are one full MD5 block plus 16, and exactly five 16-byte MD2 blocks, in which case
// MD2 adds a whole block of padding.
const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

std::string Md2Hex(const std::string& message) {
    Md2Context ctx;
    md2Init(ctx);
    md2Update(ctx, reinterpret_cast<const uint8_t*>(message.data()), message.size());
    uint8_t digest[kMd2Length];
    md2Final(ctx, digest);
    return ToHex(digest, sizeof digest);
}

std::string Md5Hex(const std::string& message) {
    uint8_t digest[kMd5Length];
    md5(reinterpret_cast<const uint8_t*>(message.data()), message.size(), digest);
    return ToHex(digest, sizeof digest);
}

// Feeds the message one byte at a time, so every buffering path is crossed.
std::string Sha1Hex(const std::string& message, size_t repeat = 1) {
    Sha1Context ctx;
    sha1Init(ctx);
    for (size_t r = 0; r < repeat; ++r) {
        for (char c : message) {
            uint8_t byte = uint8_t(c);
            sha1Update(ctx, &byte, 1);
        }
    }
    uint8_t digest[kSha1Length];
    sha1Final(ctx, digest);
    return ToHex(digest, sizeof digest);
}

TEST(Md2, Rfc1319TestSuite) {
    const Vector vectors[] = {
        {"", "8350e5a3e24c153df2275c9f80692773"},
        {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
        {kAlnum, "da33def2a42df13975352846c30338cd"},
        {kDigits80, "d5976f79d83d3a0dc9806c3c66f3efd8"},
    };
    for (const Vector& v : vectors) EXPECT_EQ(Md2Hex(v.message), v.digest) << v.message;
}

TEST(Md5, Rfc1321TestSuite) {
    const Vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
        {kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Vector& v : vectors) EXPECT_EQ(Md5Hex(v.message), v.digest) << v.message;
}

TEST(Md5, PiecewiseUpdatesMatchOneShot) {
    std::string message(200, 'x');
    // The value wraps modulo 256, so index 37 gives 259 - 256 = 3. As 7 is odd, no byte value
    // repeats within the 200, and a piece that is lost or taken twice changes the digest.
    for (size_t i = 0; i < message.size(); ++i) message[i] = char(i * 7);
    Md5Context ctx;
    md5Init(ctx);
    // The pieces add up to 200 bytes. The first leaves one byte pending, 63 more complete the
    // block, 64 make a block alone, 65 leave one over, and the last 7 bring the unfinished tail to
    // 8.
    size_t sizes[] = {1, 63, 64, 65, 7};
    size_t offset = 0;
    for (size_t size : sizes) {
        md5Update(ctx, reinterpret_cast<const uint8_t*>(message.data()) + offset, size);
        offset += size;
    }
    uint8_t digest[kMd5Length];
    md5Final(ctx, digest);
    EXPECT_EQ(ToHex(digest, sizeof digest), Md5Hex(message.substr(0, offset)));
}

TEST(Sha1, Fips180Examples) {
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A 56-byte message: the marker and the 8-byte length no longer fit into its block, so the
    // padding needs a second one.
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // One million bytes are exactly 15625 blocks of 64, so the padding forms a block of its own.
    EXPECT_EQ(Sha1Hex("aaaaaaaaaa", 100000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Digest, ByKind) {
    DigestContext ctx;
    // Sized for the longest digest and reused for each kind, so only the current digest's own
    // length may be turned into hex; bytes after it can be left from elsewhere.
    uint8_t digest[kMaxDigestLength];
    const uint8_t abc[] = {'a', 'b', 'c'};
    ASSERT_EQ(digestInit(ctx, digestMd2), cryptoOk);
    digestUpdate(ctx, abc, 3);
    ASSERT_EQ(digestFinal(ctx, digest), cryptoOk);
    EXPECT_EQ(ToHex(digest, 16), "da853b0d3f88d99b30283a69e6ded6bb");
    ASSERT_EQ(digestInit(ctx, digestMd5), cryptoOk);
    digestUpdate(ctx, abc, 3);
    ASSERT_EQ(digestFinal(ctx, digest), cryptoOk);
    EXPECT_EQ(ToHex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(digestInit(ctx, digestSha384), cryptoOk);
    digestUpdate(ctx, abc, 3);
    ASSERT_EQ(digestFinal(ctx, digest), cryptoOk);
    EXPECT_EQ(ToHex(digest, digestLength(digestSha384)),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
              "8086072ba1e7cc2358baeca134c825a7");
    // Numbers that name no digest must be refused at init, before any data is taken.
    for (int kind : {0, 2, 4, 6}) EXPECT_EQ(digestInit(ctx, kind), cryptoUnknownDigest) << kind;
}

}  // namespace
