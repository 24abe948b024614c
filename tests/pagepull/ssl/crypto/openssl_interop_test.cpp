// The primitives against OpenSSL's command-line tool, on keys and parameters made at test time.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/dh.h"
#include "pagepull/ssl/crypto/md2.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/crypto/signature.h"
#include "tests/pagepull/ssl/rsa_keys.h"
#include "tests/pagepull/ssl/seeded_random.h"

namespace {

// The test parameter is the modulus size in bits. Each test gets its own directory and a new key,
// present both as files for the command-line tool and as parsed structures in key_.
class RsaInterop : public ::testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override {
        MakeOpensslKey(dir_, GetParam(), "key", key_);
        // Reads the key.pem that the call above leaves in the directory, and writes the public
        // half that the encrypt and verify commands need.
        ASSERT_EQ(RunIn(dir_, "openssl rsa -in key.pem -pubout -out pub.pem"), 0);
    }
    // The modulus length in bytes, for example 64 for 512 bits.
    size_t k() const { return GetParam() / 8; }

    ScratchDir dir_;
    OpensslKey key_;
};

TEST_P(RsaInterop, EncryptBothWays) {
    RandomGenerator generator = SeededGenerator(0x5A);
    // Exactly 48 bytes. The smallest key here takes at most 64 - 11 = 53, so the message fits
    // every key size.
    Bytes message = ToBytes("pre-master secret, forty-eight bytes long.......");
    uint8_t out[kRsaMaxLength];
    size_t outLength = 0;
    ASSERT_EQ(rsaPublicEncrypt(out, &outLength, message.data(), message.size(), key_.publicKey,
                               generator),
              cryptoOk);
    // An RSA ciphertext is as long as the modulus, however short the message was.
    ASSERT_EQ(outLength, k());
    WriteFile(dir_ / "ours.bin", Bytes(out, out + outLength));
    // For RSA keys pkeyutl uses PKCS #1 v1.5 padding unless told otherwise, so no padding option
    // is passed in either direction.
    ASSERT_EQ(RunIn(dir_, "openssl pkeyutl -decrypt -inkey key.pem -in ours.bin -out ours.txt"), 0);
    EXPECT_EQ(ReadFile(dir_ / "ours.txt"), message);

    WriteFile(dir_ / "theirs.txt", message);
    ASSERT_EQ(RunIn(dir_,
                    "openssl pkeyutl -encrypt -pubin -inkey pub.pem -in theirs.txt "
                    "-out theirs.bin"),
              0);
    Bytes cipher = ReadFile(dir_ / "theirs.bin");
    ASSERT_EQ(rsaPrivateDecrypt(out, &outLength, cipher.data(), cipher.size(), key_.privateKey),
              cryptoOk);
    EXPECT_EQ(Bytes(out, out + outLength), message);
}

TEST_P(RsaInterop, Md5SignaturesBothWays) {
    Bytes data = ToBytes("to be signed by md5WithRSAEncryption");
    WriteFile(dir_ / "data.txt", data);
    ASSERT_EQ(RunIn(dir_, "openssl dgst -md5 -sign key.pem -out data.sig data.txt"), 0);
    Bytes signature = ReadFile(dir_ / "data.sig");
    EXPECT_EQ(verifyDigestSignature(digestMd5, data.data(), data.size(), signature.data(),
                                    signature.size(), key_.publicKey),
              cryptoOk);
    // An MD5 DigestInfo checked as MD2, tampered data and a tampered signature.
    EXPECT_EQ(verifyDigestSignature(digestMd2, data.data(), data.size(), signature.data(),
                                    signature.size(), key_.publicKey),
              cryptoSignatureMismatch);
    Bytes tampered = data;
    tampered[0] ^= 1;
    EXPECT_EQ(verifyDigestSignature(digestMd5, tampered.data(), tampered.size(), signature.data(),
                                    signature.size(), key_.publicKey),
              cryptoSignatureMismatch);
    // Changing one bit of the signature scrambles the whole opened block. Usually its padding is
    // then broken, but a block that still opens would carry a wrong digest, so both results are
    // accepted below.
    signature[k() / 2] ^= 0x40;
    int broken = verifyDigestSignature(digestMd5, data.data(), data.size(), signature.data(),
                                       signature.size(), key_.publicKey);
    EXPECT_TRUE(broken == cryptoSignatureUnreadable || broken == cryptoSignatureMismatch);

    // Ours, made with the private key here, verified there.
    Bytes digestInfo = FromHex("3020300c06082a864886f70d020505000410");
    uint8_t digest[16];
    md5(data.data(), data.size(), digest);
    // The prefix ends in 04 10, the DER header of a 16-byte octet string, so the digest follows it
    // directly and the total is 18 + 16 = 34 bytes.
    digestInfo.insert(digestInfo.end(), digest, digest + 16);
    uint8_t out[kRsaMaxLength];
    size_t outLength = 0;
    // Padding the DigestInfo and applying the private key is what makes an RSA signature, so no
    // separate signing function is needed.
    ASSERT_EQ(
        rsaPrivateEncrypt(out, &outLength, digestInfo.data(), digestInfo.size(), key_.privateKey),
        cryptoOk);
    WriteFile(dir_ / "ours.sig", Bytes(out, out + outLength));
    EXPECT_EQ(RunIn(dir_, "openssl dgst -md5 -verify pub.pem -signature ours.sig data.txt"), 0);
}

TEST_P(RsaInterop, ShaSignaturesMadeByOpenssl) {
    Bytes data = ToBytes("to be signed by shaNWithRSAEncryption");
    WriteFile(dir_ / "data.txt", data);
    const std::pair<const char*, int> digests[] = {{"sha1", digestSha1},
                                                   {"sha256", digestSha256},
                                                   {"sha384", digestSha384},
                                                   {"sha512", digestSha512}};
    // The size check counts 19 bytes of DER prefix and 11 of padding. A 512-bit key has 64 bytes:
    // SHA-256 needs 32 + 30 = 62 and runs, while SHA-384 needs 78 and is skipped. From 768 bits,
    // or 96 bytes, even SHA-512 fits with 94.
    for (auto [name, kind] : digests) {
        // A DigestInfo and the minimum padding must fit the modulus.
        if (digestLength(kind) + 19 + 11 > k()) continue;
        ASSERT_EQ(RunIn(dir_, std::string("openssl dgst -") + name +
                                  " -sign key.pem -out data.sig data.txt"),
                  0);
        Bytes signature = ReadFile(dir_ / "data.sig");
        EXPECT_EQ(verifyDigestSignature(kind, data.data(), data.size(), signature.data(),
                                        signature.size(), key_.publicKey),
                  cryptoOk)
            << name;
        // The inner loop also tries kinds that were skipped above as too long for this key.
        // Checking against them must still end in a mismatch rather than in some other error.
        for (auto [other, otherKind] : digests) {
            if (otherKind == kind) continue;
            EXPECT_EQ(verifyDigestSignature(otherKind, data.data(), data.size(), signature.data(),
                                            signature.size(), key_.publicKey),
                      cryptoSignatureMismatch)
                << name << " as " << other;
        }
    }
}

TEST_P(RsaInterop, Md2SignatureFromHandMadeDigestInfo) {
    Bytes data = ToBytes("to be signed by md2WithRSAEncryption");
    Md2Context ctx;
    md2Init(ctx);
    md2Update(ctx, data.data(), data.size());
    uint8_t digest[16];
    md2Final(ctx, digest);
    // Differs from the MD5 prefix above in a single byte, the last of the algorithm identifier, 02
    // instead of 05.
    Bytes digestInfo = FromHex("3020300c06082a864886f70d020205000410");
    digestInfo.insert(digestInfo.end(), digest, digest + 16);
    WriteFile(dir_ / "info.bin", digestInfo);
    // Without a digest option pkeyutl pads and signs its input as it stands, so info.bin has to
    // hold the complete DigestInfo and not just the digest.
    ASSERT_EQ(RunIn(dir_, "openssl pkeyutl -sign -inkey key.pem -in info.bin -out info.sig"), 0);
    Bytes signature = ReadFile(dir_ / "info.sig");
    EXPECT_EQ(verifyDigestSignature(digestMd2, data.data(), data.size(), signature.data(),
                                    signature.size(), key_.publicKey),
              cryptoOk);
    // The same signature must not pass as MD5, even though both digests are 16 bytes long.
    EXPECT_EQ(verifyDigestSignature(digestMd5, data.data(), data.size(), signature.data(),
                                    signature.size(), key_.publicKey),
              cryptoSignatureMismatch);
}

INSTANTIATE_TEST_SUITE_P(KeySizes, RsaInterop, ::testing::Values(512u, 768u, 1024u, 2048u, 4096u));

// DHparameter ::= SEQUENCE { prime INTEGER, base INTEGER } as PEM.
void WriteDhParams(const std::string& path, const DhParams& params) {
    // Takes 64 bytes of each value whatever lengths params states, so both must fill 64 bytes. The
    // test asserts this before it calls here.
    Bytes der = Der(0x30, Concat({DerInteger(Bytes(params.prime, params.prime + 64)),
                                  DerInteger(Bytes(params.generator, params.generator + 64))}));
    WriteFile(path + ".der", der);
}

// SubjectPublicKeyInfo of a PKCS #3 public value, as OpenSSL reads a peer key.
Bytes DhPublicKeyInfo(const DhParams& params, const Bytes& y) {
    // The identifier already carries its DER tag and length, 06 09, so it goes into the sequence
    // without another wrapper.
    Bytes oid = FromHex("06092a864886f70d010301");
    Bytes groupDer =
        Der(0x30, Concat({DerInteger(Bytes(params.prime, params.prime + 64)),
                          DerInteger(Bytes(params.generator, params.generator + 64))}));
    Bytes algorithm = Der(0x30, Concat({oid, groupDer}));
    // The content of a DER bit string starts with the number of unused bits in its last byte,
    // which is 0 here.
    Bytes bits = Concat({Bytes{0x00}, DerInteger(y)});
    return Der(0x30, Concat({algorithm, Der(0x03, bits)}));
}

TEST(DhInterop, AgreesWithOpenssl) {
    ScratchDir dir;
    RandomGenerator generator = SeededGenerator(0x33);
    uint8_t prime[64], base[64];
    // The lengths start at 0 and are filled in by dhGenerateParams. The structure only points at
    // the two arrays, which must outlive its use.
    DhParams params = {prime, 0, base, 0};
    ASSERT_EQ(dhGenerateParams(params, 512, 475, generator), cryptoOk);
    ASSERT_EQ(params.primeLength, 64u);
    ASSERT_EQ(params.generatorLength, 64u);
    WriteDhParams(dir / "group", params);
    // OpenSSL reads the generated group, makes its own key pair in it and exports the public half.
    // The && chain stops at the first failure, so the one status checked covers all three
    // commands.
    ASSERT_EQ(RunIn(dir,
                    "openssl dhparam -inform DER -in group.der -out group.pem && "
                    "openssl genpkey -paramfile group.pem -out peer.pem && "
                    "openssl pkey -in peer.pem -pubout -outform DER -out peer.der"),
              0);

    uint8_t ourPublic[64], ourPrivate[32];
    ASSERT_EQ(dhSetup(ourPublic, ourPrivate, sizeof ourPrivate, params, generator), cryptoOk);
    WriteFile(dir / "ours.der", DhPublicKeyInfo(params, Bytes(ourPublic, ourPublic + 64)));
    ASSERT_EQ(RunIn(dir,
                    "openssl pkeyutl -derive -inkey peer.pem -peerkey ours.der "
                    "-peerform DER -out secret.bin"),
              0);

    // The outer sequence has two members, the algorithm and the bit string with the public value.
    std::vector<DerItem> info = DerMembers(DerMembers(ReadFile(dir / "peer.der"))[0].content);
    ASSERT_EQ(info.size(), 2u);
    // Skips the unused-bits byte of the bit string; what remains is a DER integer.
    Bytes integer(info[1].content.begin() + 1, info[1].content.end());
    Bytes theirY = DerMembers(integer)[0].content;
    Bytes theirPublic(64, 0);
    // A DER integer has an extra zero byte in front when its top bit is set, so a 64-byte value
    // can arrive as 65 bytes. Unstripped, the offset 64 - 65 below would point before the buffer.
    theirY = StripLeadingZeros(theirY);
    // Aligns the value to the right, since dhAgree gets no length for it: a 63-byte value goes to
    // offset 1 behind one zero.
    std::memcpy(theirPublic.data() + 64 - theirY.size(), theirY.data(), theirY.size());
    uint8_t agreed[64];
    ASSERT_EQ(dhAgree(agreed, theirPublic.data(), ourPrivate, sizeof ourPrivate, params), cryptoOk);
    // Leading zeros are removed on both sides, so only the numbers are compared and not the widths
    // they were written in.
    EXPECT_EQ(StripLeadingZeros(Bytes(agreed, agreed + 64)),
              StripLeadingZeros(ReadFile(dir / "secret.bin")));
}

}  // namespace
