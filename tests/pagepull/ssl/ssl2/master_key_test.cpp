/*
 * Checks SSL 2.0 key derivation and the CLIENT-MASTER-KEY message, using outside tools as the
 * reference. Derived key material is compared with what Python's hashlib gives, and RSA blocks are
 * opened with the openssl command as well as with the program's own decryption. The wire test
 * writes a message, decodes it and holds it against two key shapes. Running these tests needs
 * /usr/bin/python3 and openssl on the machine.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pagepull/ssl/ssl2/key_material.h"
#include "pagepull/ssl/ssl2/master_key.h"
#include "pagepull/ssl/ssl_result.h"
#include "tests/pagepull/ssl/rsa_keys.h"
#include "tests/pagepull/ssl/seeded_random.h"

namespace {

// The range borrows the vector's memory, so the vector must outlive it.
ByteRange Range(const Bytes& bytes) {
    return {uint32_t(bytes.size()), bytes.data()};
}

Bytes Of(ByteRange range) {
    return Bytes(range.data, range.data + range.length);
}

// Key material as Python's hashlib computes it.
std::string PythonKeyMaterial(const Bytes& master, const Bytes& challenge, const Bytes& id,
                              int length) {
    // Round d hashes the master key, d as an ASCII digit, the challenge and the connection ID. Ten
    // rounds give 160 bytes, which is the longest result this reference can return.
    std::string script =
        "import hashlib,sys; m,c,i,n=bytes.fromhex(sys.argv[1]),bytes.fromhex(sys.argv[2]),"
        "bytes.fromhex(sys.argv[3]),int(sys.argv[4]); out=b''.join(hashlib.md5(m+str(d).encode()"
        "+c+i).digest() for d in range(10)); print(out[:n].hex())";
    // The arguments are hex digits and a number, so the shell needs no quotes around them. An
    // empty value would vanish from the command line and shift the later ones.
    std::string command = "/usr/bin/python3 -c \"" + script + "\" " + ToHex(master) + " " +
                          ToHex(challenge) + " " + ToHex(id) + " " + std::to_string(length);
    FILE* pipe = popen(command.c_str(), "r");
    std::string line;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) line += buffer;
    // pclose returns the child's exit status, so a script that fails is reported here and not just
    // as a differing string.
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

TEST(Ssl2KeyMaterial, AgreesWithHashlib) {
    // MD5 gives 16 bytes a round, so lengths of 32 and 48 end on a round boundary, while 7 checks
    // that a single round is cut short.
    struct Case {
        Bytes master;
        size_t connection;
        uint32_t length;
    } cases[] = {
        {Bytes(16, 0x3A), 16, 32},  // RC4-128 and RC4-40: two rounds
        {Bytes(16, 0x00), 32, 32},
        {Bytes(24, 0xC5), 16, 48},  // a 24-byte key: three rounds
        {Bytes(8, 0x01), 20, 7},
    };
    Bytes challenge(16);
    // Multiplying by 37 makes sixteen different bytes (00, 25, 4a and so on), so a shifted or
    // reordered challenge would change the digest.
    for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = uint8_t(i * 37);
    for (const Case& c : cases) {
        Bytes id(c.connection, 0x77);
        Bytes out(c.length);
        deriveKeyMaterial2(Range(c.master), Range(challenge), Range(id), out.data(), c.length);
        EXPECT_EQ(ToHex(out), PythonKeyMaterial(c.master, challenge, id, int(c.length)));
    }
}

TEST(Ssl2MasterKey, OnTheWireAndBack) {
    Bytes clear(11, 0xC1), encrypted(64, 0xE2);
    Ssl2ClientMasterKey message{0x020080, Range(clear), Range(encrypted), {}};
    Bytes out(clientMasterKey2Length(message));
    writeClientMasterKey2(message, out.data());
    // Type 02, kind 020080, then the lengths: 000b is 11 clear bytes, 0040 is 64 encrypted bytes
    // and 0000 is no key argument.
    EXPECT_EQ(ToHex(out).substr(0, 20), "02020080000b00400000");
    EXPECT_EQ(out.size(), 10u + 11 + 64);

    Ssl2ClientMasterKey back;
    ASSERT_EQ(decodeClientMasterKey2({uint32_t(out.size() - 1), out.data() + 1}, &back), 0);
    EXPECT_EQ(back.kind, 0x020080u);
    EXPECT_EQ(Of(back.clearKey), clear);
    EXPECT_EQ(Of(back.encryptedKey), encrypted);
    EXPECT_EQ(back.keyArgument.length, 0u);

    // The export shape has a 16-byte key with 5 secret bytes, so 16 - 5 = 11 bytes travel in the
    // clear, as in this message. With all 16 secret, the same 11 clear bytes are an error.
    const Ssl2KeyShape rc4Export{16, 5, 0}, rc4{16, 16, 0};
    EXPECT_EQ(checkKeyShape2(back, rc4Export), 0);
    EXPECT_EQ(checkKeyShape2(back, rc4), errProtocol);

    // The message is 85 bytes, so these cuts leave bodies of 83, 75 and 1 byte: short by one,
    // short by several, and too short for the lengths themselves.
    for (size_t cut : {size_t(1), size_t(9), out.size() - 2}) {
        Bytes body(out.begin() + 1, out.end() - long(cut));
        EXPECT_EQ(decodeClientMasterKey2(Range(body), &back), errProtocol) << cut;
    }
}

using Ssl2SecretKey = OpensslKeySuite;

TEST_F(Ssl2SecretKey, OpensslOpensWhatWeEncrypt) {
    Bytes secret = FromHex("0102030405");
    RandomGenerator padding = SeededGenerator(9);
    uint8_t encrypted[kRsaMaxLength];
    uint32_t length = 0;
    ASSERT_EQ(encryptSecretKey2(Range(secret), key_->publicKey, padding, false, encrypted, &length),
              0);
    ASSERT_EQ(length, 64u);
    WriteFile(*dir_ / "secret.bin", Bytes(encrypted, encrypted + length));
    ASSERT_EQ(RunIn(*dir_, "openssl pkeyutl -decrypt -inkey key.pem -in secret.bin -out out.bin"),
              0);
    EXPECT_EQ(ReadFile(*dir_ / "out.bin"), secret);

    uint8_t opened[16];
    EXPECT_EQ(decryptSecretKey2({length, encrypted}, key_->privateKey, 5, true, opened), 0);
    EXPECT_EQ(Bytes(opened, opened + 5), secret);
    // The padding is valid but the block holds 5 bytes and not 16, which is a protocol error. The
    // flipped bit below spoils the padding itself and gives errCrypto instead.
    EXPECT_EQ(decryptSecretKey2({length, encrypted}, key_->privateKey, 16, false, opened),
              errProtocol);
    encrypted[10] ^= 0x80;
    EXPECT_EQ(decryptSecretKey2({length, encrypted}, key_->privateKey, 5, false, opened),
              errCrypto);
}

// The eight 0x03 bytes before the separator, seen by openssl's raw decryption, and refused by a
// server that speaks SSL 3.0 too, taken by one that speaks SSL 2.0 alone.
TEST_F(Ssl2SecretKey, RollbackMarkEndsThePadding) {
    Bytes secret = FromHex("0102030405");
    RandomGenerator padding = SeededGenerator(11);
    uint8_t encrypted[kRsaMaxLength];
    uint32_t length = 0;
    ASSERT_EQ(encryptSecretKey2(Range(secret), key_->publicKey, padding, true, encrypted, &length),
              0);
    WriteFile(*dir_ / "marked.bin", Bytes(encrypted, encrypted + length));
    ASSERT_EQ(RunIn(*dir_,
                    "openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:none -inkey key.pem "
                    "-in marked.bin -out block.bin"),
              0);
    Bytes block = ReadFile(*dir_ / "block.bin");
    ASSERT_EQ(block.size(), 64u);
    // Fourteen bytes from the end: eight marks, the zero separator and the 5-byte secret.
    EXPECT_EQ(ToHex(Bytes(block.end() - 14, block.end())), "030303030303030300" + ToHex(secret));
    EXPECT_EQ(ToHex(Bytes(block.begin(), block.begin() + 2)), "0002");

    uint8_t opened[16];
    EXPECT_EQ(decryptSecretKey2({length, encrypted}, key_->privateKey, 5, false, opened), 0);
    EXPECT_EQ(Bytes(opened, opened + 5), secret);
    EXPECT_EQ(decryptSecretKey2({length, encrypted}, key_->privateKey, 5, true, opened),
              errProtocol);
}

TEST_F(Ssl2SecretKey, SecretLongerThanTheModulusAllowsIsACryptoFailure) {
    // PKCS #1 padding takes at least 11 bytes, so the 64-byte modulus leaves room for 53 and a
    // 60-byte secret cannot fit.
    Bytes secret(60, 1);
    RandomGenerator padding = SeededGenerator(9);
    uint8_t encrypted[kRsaMaxLength];
    uint32_t length = 0;
    EXPECT_EQ(encryptSecretKey2(Range(secret), key_->publicKey, padding, false, encrypted, &length),
              errCrypto);
}

}  // namespace
