/*
 * Checks RC4 and DES-CBC against published vectors and, for DES, against OpenSSL's command-line
 * tool on random input. RC4 is tested through its bare key stream, from the start, at large
 * offsets and in pieces. The DES tests encipher, compare, then decipher in place and expect the
 * plaintext back, so each covers both directions and the case where source and destination are the
 * same buffer.
 */
#include <gtest/gtest.h>

#include <random>

#include "pagepull/ssl/crypto/des.h"
#include "pagepull/ssl/crypto/rc4.h"
#include "tests/pagepull/ssl/hex.h"
#include "tests/pagepull/ssl/openssl_tool.h"

namespace {

// Key stream = RC4 applied to zeros.
Bytes KeyStream(const Bytes& key, size_t length) {
    Rc4State state;
    rc4SetKey(key.data(), key.size(), state);
    // The vector starts out as zeros, and XOR with zero leaves the key stream itself.
    Bytes stream(length);
    rc4Crypt(stream.data(), stream.size(), state);
    return stream;
}

TEST(Rc4, Rfc6229KeyStreams) {
    struct Case {
        const char* key;
        size_t offset;
        const char* stream;
    };
    const Case cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
    };
    for (const Case& c : cases) {
        // RC4 cannot jump ahead, so the stream is produced from its start: for offset 4096 that is
        // 4112 bytes, of which the last 16 are compared.
        Bytes stream = KeyStream(FromHex(c.key), c.offset + 16);
        EXPECT_EQ(ToHex(stream.data() + c.offset, 16), c.stream) << c.key << " @" << c.offset;
    }
}

TEST(Rc4, StateCarriesOverBetweenCalls) {
    Bytes key = FromHex("0102030405060708090a0b0c0d0e0f10");
    Bytes whole = KeyStream(key, 100);
    Rc4State state;
    rc4SetKey(key.data(), key.size(), state);
    Bytes pieces(100);
    // Pieces of 1, 50 and 49 bytes make up the 100. They match the single run only if state keeps
    // its position between calls.
    rc4Crypt(pieces.data(), 1, state);
    rc4Crypt(pieces.data() + 1, 50, state);
    rc4Crypt(pieces.data() + 51, 49, state);
    EXPECT_EQ(pieces, whole);
}

TEST(Des, Fips81CbcExample) {
    Bytes key = FromHex("0123456789abcdef");
    Bytes iv = FromHex("1234567890abcdef");
    Bytes plain = ToBytes("Now is the time for all ");
    DesSchedule schedule;
    desKeySchedule(key.data(), schedule);
    Bytes cipher(plain.size());
    // The same iv serves for deciphering below, so the call must leave it unchanged.
    desCbc(plain.data(), cipher.data(), plain.size(), schedule, iv.data(), true);
    EXPECT_EQ(ToHex(cipher), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
    // Works in place: each cipher block is needed once more to decipher the one after it, so it
    // has to be kept before plaintext overwrites it.
    desCbc(cipher.data(), cipher.data(), cipher.size(), schedule, iv.data(), false);
    EXPECT_EQ(cipher, plain);
}

TEST(Des, SingleBlockKnownAnswers) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        // FIPS 81 ECB example, blocks one to three.
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},
        {"0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},
        // NBS validation: variable plaintext and variable key with the other all zero bits.
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"0101010101010180", "0000000000000000", "9cc62df43b6eed74"},
    };
    // With a zero IV the XOR before the first block changes nothing, so CBC on a single block
    // equals the ECB mode these vectors were made for.
    const uint8_t zeroIv[8] = {};
    for (const Case& c : cases) {
        DesSchedule schedule;
        // The temporary from FromHex lives until the end of this statement, long enough for the
        // schedule to be computed from it.
        desKeySchedule(FromHex(c.key).data(), schedule);
        Bytes plain = FromHex(c.plain), out(8);
        desCbc(plain.data(), out.data(), 8, schedule, zeroIv, true);
        EXPECT_EQ(ToHex(out), c.cipher) << c.key << " " << c.plain;
        desCbc(out.data(), out.data(), 8, schedule, zeroIv, false);
        EXPECT_EQ(out, plain);
    }
}

// Random keys, IVs and lengths, enciphered here and by OpenSSL's command-line tool.
TEST(Des, CbcAgreesWithOpenssl) {
    // The fixed seed gives the same keys, IVs and texts on every run, so a failing round can be
    // repeated.
    std::mt19937 random(46);
    ScratchDir dir;
    for (int round = 0; round < 12; ++round) {
        // Lengths are whole blocks, as -nopad requires: round 0 is empty, round 1 has 8 * 7 = 56
        // bytes, and round 6 has 8 * (42 % 40) = 16.
        Bytes key(8), iv(8), plain(8 * (round * 7 % 40));
        for (Bytes* bytes : {&key, &iv, &plain}) {
            for (uint8_t& byte : *bytes) byte = uint8_t(random());
        }
        WriteFile(dir / "plain.bin", plain);
        // OpenSSL 3 keeps single DES in its legacy provider. Without -nopad the tool would append
        // a padding block that desCbc does not produce.
        ASSERT_EQ(
            RunIn(dir, "openssl enc -des-cbc -provider legacy -provider default -nopad -K " +
                           ToHex(key) + " -iv " + ToHex(iv) + " -in plain.bin -out cipher.bin"),
            0);
        DesSchedule schedule;
        desKeySchedule(key.data(), schedule);
        Bytes cipher(plain.size());
        desCbc(plain.data(), cipher.data(), plain.size(), schedule, iv.data(), true);
        EXPECT_EQ(ToHex(cipher), ToHex(ReadFile(dir / "cipher.bin"))) << "round " << round;
        desCbc(cipher.data(), cipher.data(), cipher.size(), schedule, iv.data(), false);
        EXPECT_EQ(cipher, plain) << "round " << round;
    }
}

TEST(Des, OddParity) {
    uint8_t key[8] = {0x00, 0x01, 0x02, 0x03, 0xfe, 0xff, 0x10, 0x80};
    desSetOddParity(key);
    // A byte with an even number of set bits has its lowest bit flipped: 00 becomes 01, 03 becomes
    // 02 and ff becomes fe. The others are odd already and stay as they are.
    EXPECT_EQ(ToHex(key, 8), "01010202fefe1080");
    for (uint8_t b : key) EXPECT_EQ(__builtin_popcount(b) % 2, 1);
}

}  // namespace
