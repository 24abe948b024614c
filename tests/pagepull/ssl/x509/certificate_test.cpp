// Certificates made by OpenSSL's command-line tool at test time (and, for the shapes it will
// not make, put together here and signed by it), decoded and checked.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/builtin_roots.h"
#include "pagepull/ssl/x509/certificate.h"
#include "pagepull/ssl/x509/chain.h"
#include "tests/pagepull/ssl/cert_builder.h"
#include "tests/pagepull/ssl/x509/decoded_chain.h"

namespace {

// Checks decoding, name comparison, key extraction and chain verification on certificates signed
// by the openssl tool while the test runs. The suite's setup makes a root, an intermediate and two
// leaves once in a shared directory, and tests load them by base name. Other shapes are described
// in a CertSpec, signed with one of the same keys and put, root first, into a Chain, whose
// decodeResult and verifyAt report the two stages separately. Further tests cover the built-in
// roots and feed shortened or altered bytes to the decoder.
uint32_t Now() {
    return uint32_t(std::time(nullptr));
}

// The directory is shared by the whole suite, so the keys are generated once. Tests that build
// their own certificates sign with the keys in it and must leave the root, int, leaf and sha1
// files as they are.
class Certificates : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        const ScratchDir& d = *dir_;
        // The two OU values are separate RDNs here, giving a subject of four RDNs; the
        // intermediate below puts its two into one.
        ASSERT_EQ(RunIn(d,
                        "openssl req -x509 -newkey rsa:1024 -nodes -keyout root.key -md5 "
                        "-days 3650 -subj '/C=US/O=Test Root/OU=Unit B/OU=Unit A' -out root.pem"),
                  0);
        // The + in the subject together with -multivalue-rdn makes one RDN with two attributes,
        // which the tests on RDN order rely on. The extension file makes this a version 3 CA
        // certificate.
        ASSERT_EQ(RunIn(d,
                        "printf 'basicConstraints=critical,CA:TRUE\\n' >ca.cnf && "
                        "openssl req -new -newkey rsa:2048 -nodes -keyout int.key "
                        "-multivalue-rdn -subj '/C=US/O=Test CA/OU=Unit B+OU=Unit A' "
                        "-out int.csr && "
                        "openssl x509 -req -in int.csr -CA root.pem -CAkey root.key -md5 "
                        "-days 365 -extfile ca.cnf -out int.pem"),
                  0);
        // No extension file is given, so these come out as version 1. Both are made from one
        // request and therefore carry the same key; only the signature's digest differs. -days 1
        // gives the leaf the shortest validity in its chain.
        ASSERT_EQ(RunIn(d,
                        "openssl req -new -newkey rsa:1024 -nodes -keyout leaf.key "
                        "-subj '/CN=leaf.test' -out leaf.csr && "
                        "openssl x509 -req -in leaf.csr -CA int.pem -CAkey int.key -md5 "
                        "-days 1 -out leaf.pem && "
                        "openssl x509 -req -in leaf.csr -CA int.pem -CAkey int.key -sha1 "
                        "-days 1 -out sha1.pem"),
                  0);
        for (const char* name : {"root", "int", "leaf", "sha1"}) {
            // sha1 has no key file of its own, so its public key is taken from leaf.key.
            ASSERT_EQ(RunIn(d, std::string("openssl x509 -in ") + name + ".pem -outform DER -out " +
                                   name + ".der && openssl pkey -in " +
                                   (std::string(name) == "sha1" ? "leaf" : name) +
                                   ".key -pubout -outform DER -out " + name + ".spki"),
                      0);
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    static Bytes Load(const std::string& name) { return ReadFile(*dir_ / (name + ".der")); }
    static Bytes Spki(const std::string& name) { return ReadFile(*dir_ / (name + ".spki")); }
    // The subject Name element of an OpenSSL-made certificate.
    static Bytes SubjectOf(const std::string& name) {
        std::vector<DerItem> tbs =
            DerMembers(DerMembers(DerMembers(Load(name))[0].content)[0].content);
        // The fields before the subject are serial, algorithm, issuer and validity, which puts it
        // at index 4. An explicit version, tagged A0, comes first when present and moves it to 5.
        return tbs[tbs[0].tag == 0xA0 ? 5 : 4].whole;
    }

    static ScratchDir* dir_;
};

ScratchDir* Certificates::dir_;

TEST_F(Certificates, OpensslChainDecodesAndVerifies) {
    Chain chain({Load("root"), Load("int"), Load("leaf")});
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(chain.decodeResult(i), 0) << i;
    const Certificate &root = chain[0], &intermediate = chain[1], &leaf = chain[2];
    // version holds the encoded number, one less than the usual name: 2 is version 3, and 0 is
    // version 1, also when the field is absent.
    EXPECT_EQ(root.version, 2u);
    EXPECT_EQ(intermediate.version, 2u);
    EXPECT_EQ(leaf.version, 0u);
    EXPECT_EQ(leaf.notAfter - leaf.notBefore, 86400u);
    EXPECT_EQ(leaf.signatureAlgorithm.oid.id, uint32_t(oidMd5WithRsaEncryption));
    EXPECT_EQ(leaf.tbsSignatureAlgorithm.oid.id, uint32_t(oidMd5WithRsaEncryption));
    // 0x05 is the tag of NULL, the parameter that goes with the RSA signature algorithms.
    EXPECT_EQ(leaf.signatureAlgorithm.parameterTag, 0x05);
    // basicConstraints, critical, CA:TRUE among the key identifiers OpenSSL adds.
    int basicConstraints = 0;
    for (const Extension& e : intermediate.extensions) {
        if (ToHex(e.oid.bytes, e.oid.length) != "551d13") continue;
        ++basicConstraints;
        EXPECT_TRUE(e.critical);
        EXPECT_EQ(ToHex(e.value.data, e.value.length), "30030101ff");
    }
    // Without the count, a certificate lacking the extension would pass, as the loop would have
    // checked nothing.
    EXPECT_EQ(basicConstraints, 1);
    EXPECT_FALSE(root.extensions.empty());
    EXPECT_EQ(leaf.subject.rdns.size(), 1u);
    EXPECT_EQ(intermediate.subject.rdns[2].attributes.size(), 2u);

    // Within every validity period, on the leaf's last second, and a second later.
    EXPECT_EQ(chain.verifyAt(Now()), 0);
    // The leaf expires first, so its notAfter lies inside the periods of the two above it, and
    // only the leaf can cause the rejection one second later.
    EXPECT_EQ(chain.verifyAt(leaf.notAfter), 0);
    // The leaf was also issued last, so its first second is covered by the others too. Both ends
    // of the period count as valid.
    EXPECT_EQ(chain.verifyAt(leaf.notBefore), 0);
    EXPECT_EQ(chain.verifyAt(leaf.notAfter + 1), errCertRejected);
    EXPECT_EQ(chain.verifyAt(leaf.notBefore - 1), errCertRejected);
}

TEST_F(Certificates, RsaKeysAsOpensslWroteThem) {
    struct Case {
        const char* name;
        uint32_t bits;
    };
    for (Case c : {Case{"root", 1024}, Case{"int", 2048}, Case{"leaf", 1024}}) {
        Chain chain({Load(c.name)});
        ASSERT_EQ(chain.decodeResult(0), 0);
        RsaPublicKey key;
        ASSERT_EQ(extractRsaKey(chain[0].publicKeyAlgorithm, chain[0].publicKey, &key), 0);
        EXPECT_EQ(key.bits, c.bits) << c.name;
        // The key record's modulus matches the one inside the SubjectPublicKeyInfo.
        std::vector<DerItem> spki = DerMembers(DerMembers(Spki(c.name))[0].content);
        // The first content byte of a BIT STRING is its number of unused bits; the key's SEQUENCE
        // starts after it.
        Bytes bits(spki[1].content.begin() + 1, spki[1].content.end());
        // DER puts a 00 before a modulus whose top bit is set, to keep it positive; the key record
        // holds the number without it.
        Bytes modulus = StripLeadingZeros(DerMembers(DerMembers(bits)[0].content)[0].content);
        // The modulus sits right-aligned in a buffer of kRsaMaxLength bytes, so for 1024 bits it
        // is the last 128 bytes.
        EXPECT_EQ(Bytes(key.modulus + kRsaMaxLength - c.bits / 8, key.modulus + kRsaMaxLength),
                  modulus)
            << c.name;
        // The exponent is right-aligned as well: 65537 is 01 00 01, so the ones are in the last
        // and the third byte from the end.
        EXPECT_EQ(key.exponent[kRsaMaxLength - 1], 0x01);  // 65537
        EXPECT_EQ(key.exponent[kRsaMaxLength - 3], 0x01);
    }
}

TEST_F(Certificates, ChainFaults) {
    // The leaf names the intermediate as its issuer, so directly under the root the names do not
    // meet.
    Chain wrongOrder({Load("root"), Load("leaf")});
    EXPECT_EQ(wrongOrder.verifyAt(Now()), errNameMismatch);
    // The first certificate of a chain has to be its own issuer, and the intermediate names the
    // root.
    Chain notSelfSigned({Load("int"), Load("leaf")});
    EXPECT_EQ(notSelfSigned.verifyAt(Now()), errNameMismatch);
    Chain empty({});
    EXPECT_EQ(empty.verifyAt(Now()), errCertRejected);

    Bytes tampered = Load("leaf");
    // The signature is the last field, so the flipped bit leaves the names and dates intact and
    // only the signature check can fail.
    tampered[tampered.size() - 5] ^= 0x01;  // inside the signature
    Chain badSignature({Load("root"), Load("int"), tampered});
    EXPECT_EQ(badSignature.verifyAt(Now()), errCertRejected);

    Chain sha1({Load("root"), Load("int"), Load("sha1")});
    ASSERT_EQ(sha1.decodeResult(2), 0);
    EXPECT_EQ(sha1[2].signatureAlgorithm.oid.id, uint32_t(oidSha1WithRsaEncryption));
    // SHA-1 is accepted on a leaf, unlike MD2 in the next test.
    EXPECT_EQ(sha1.verifyAt(Now()), 0);
}

TEST_F(Certificates, Md2SignaturesMadeByHand) {
    const ScratchDir& d = *dir_;
    CertSpec root;
    // A version of -1 leaves the field out, which decodes as version 0.
    root.version = -1;
    root.signatureOid = kMd2WithRsaOid;
    // The first string of a pair is the last byte of a 2.5.4 attribute type in hex: 06 is the
    // country, 0a the organization, 0b the unit and 03 the common name.
    root.issuer = root.subject = MakeName({{{"06", "US"}}, {{"0a", "MD2 Root"}}});
    root.publicKeyInfo = Spki("root");
    // UTCTime without seconds and, in notAfter, with a zone offset: two forms the decoder must
    // take besides the usual one ending in seconds and Z.
    root.notBefore = "9601290000Z";
    root.notAfter = "4912312359+0100";
    // The copy keeps the root's name as issuer and the MD2 algorithm; the lines below replace only
    // what makes it a leaf.
    CertSpec leaf = root;
    leaf.version = 2;
    leaf.subject = MakeName({{{"03", "md2.leaf"}}});
    leaf.publicKeyInfo = Spki("leaf");
    // Midnight in a zone one hour behind UTC is 01:00 UTC, hence the extra 3600 seconds expected
    // below.
    leaf.notBefore = "960129000000-0100";
    leaf.notAfter = "491231235959Z";
    Bytes rootDer = BuildCertificate(d, root, "root.key", "md2");
    Bytes leafDer = BuildCertificate(d, leaf, "root.key", "md2");
    // The algorithm says MD2 but the DigestInfo inside is MD5.
    Bytes mixedDer = BuildCertificate(d, leaf, "root.key", "md5");

    Chain chain({rootDer, leafDer});
    ASSERT_EQ(chain.decodeResult(0), 0);
    ASSERT_EQ(chain.decodeResult(1), 0);
    EXPECT_EQ(chain[0].version, 0u);
    EXPECT_EQ(chain[0].signatureAlgorithm.oid.id, uint32_t(oidMd2WithRsaEncryption));
    EXPECT_EQ(chain[0].notBefore, 822873600u);
    EXPECT_EQ(chain[1].notBefore, 822873600u + 3600);
    // MD2 is trusted on a root's own signature, never below it.
    Chain alone({rootDer});
    EXPECT_EQ(alone.verifyAt(Now()), 0);
    // The signature itself is good, so the rejection that follows comes from the chain's rule
    // about MD2 and not from the arithmetic.
    EXPECT_EQ(verifySignedBy(chain[0], chain[1]), 0);
    // Clears whatever an earlier check recorded, so the text compared below belongs to this
    // verification.
    clearFailureReason();
    EXPECT_EQ(chain.verifyAt(Now()), errCertRejected);
    EXPECT_EQ(failureReason(errCertRejected),
              "certificate 'CN=md2.leaf' is signed with md2WithRSAEncryption, which is refused "
              "below a trusted root");
    Chain mixed({rootDer, mixedDer});
    EXPECT_EQ(mixed.verifyAt(Now()), errCertRejected);
}

TEST_F(Certificates, LeafExpiredYesterday) {
    const ScratchDir& d = *dir_;
    CertSpec leaf;
    leaf.version = -1;
    leaf.issuer = SubjectOf("int");
    leaf.subject = MakeName({{{"03", "expired.leaf"}}});
    leaf.publicKeyInfo = Spki("leaf");
    char yesterday[16];
    time_t t = time(nullptr) - 86400;
    // The format yields 13 characters, which with the terminating zero fit the 16-byte buffer.
    // gmtime is needed because the Z says UTC.
    strftime(yesterday, sizeof yesterday, "%y%m%d%H%M%SZ", gmtime(&t));
    leaf.notAfter = yesterday;
    Chain chain({Load("root"), Load("int"), BuildCertificate(d, leaf, "int.key", "md5")});
    ASSERT_EQ(chain.decodeResult(2), 0);
    // The signature holds and, as checked at the end, so do the two certificates above, which
    // leaves the leaf's date as the reason for the rejection.
    EXPECT_EQ(verifySignedBy(chain[1], chain[2]), 0);
    EXPECT_EQ(chain.verifyAt(Now()), errCertRejected);
    Chain valid({Load("root"), Load("int")});
    EXPECT_EQ(valid.verifyAt(Now()), 0);
}

TEST_F(Certificates, IssuerRdnInTheOtherOrder) {
    // The intermediate's subject holds OU=Unit A + OU=Unit B in one RDN, sorted as DER wants;
    // this leaf names its issuer with the two the other way round.
    CertSpec leaf;
    leaf.issuer =
        MakeName({{{"06", "US"}}, {{"0a", "Test CA"}}, {{"0b", "Unit B"}, {"0b", "Unit A"}}});
    leaf.subject = MakeName({{{"03", "order.leaf"}}});
    leaf.publicKeyInfo = Spki("leaf");
    Chain chain({Load("int"), BuildCertificate(*dir_, leaf, "int.key", "md5")});
    ASSERT_EQ(chain.decodeResult(1), 0);
    // OpenSSL wrote the values as UTF8String; this leaf uses PrintableString.
    EXPECT_EQ(namesEqual(chain[0].subject, chain[1].issuer), errNameMismatch);

    Name a, b, c;
    Bytes ab = MakeName({{{"06", "US"}}, {{"0b", "Unit A"}, {"0b", "Unit B"}}});
    Bytes ba = MakeName({{{"06", "US"}}, {{"0b", "Unit B"}, {"0b", "Unit A"}}});
    Bytes aa = MakeName({{{"06", "US"}}, {{"0b", "Unit A"}, {"0b", "Unit A"}}});
    // decodeName takes the content of the Name, so the tag and length are skipped. Two bytes are
    // right only while the content is under 128 bytes and its length fits in one byte.
    ASSERT_EQ(decodeName(uint32_t(ab.size() - 2), ab.data() + 2, &a), 0);
    ASSERT_EQ(decodeName(uint32_t(ba.size() - 2), ba.data() + 2, &b), 0);
    ASSERT_EQ(decodeName(uint32_t(aa.size() - 2), aa.data() + 2, &c), 0);
    // Same string types and values, with only the order inside the RDN differing, which must not
    // matter.
    EXPECT_EQ(namesEqual(a, b), 0);
    EXPECT_EQ(namesEqual(a, c), errNameMismatch);  // each attribute matched only once
    // The comparison is repeated from the other side, where both of c's Unit A values would find
    // the single one in a if a match could be used twice.
    EXPECT_EQ(namesEqual(c, a), errNameMismatch);
    Name root;
    Bytes rootName = SubjectOf("root");
    ASSERT_EQ(decodeName(uint32_t(rootName.size() - 2), rootName.data() + 2, &root), 0);
    EXPECT_EQ(namesEqual(a, root), errNameMismatch);
    // A decoded Name owns memory of its own and has to be given back with freeName.
    freeName(&a);
    freeName(&b);
    freeName(&c);
    freeName(&root);
}

TEST_F(Certificates, IssuerRdnInTheOtherOrderVerifies) {
    // Same as above with the string types OpenSSL used, so the names really are equal.
    Bytes subject = SubjectOf("int");
    std::vector<DerItem> rdns = DerMembers(DerMembers(subject)[0].content);
    ASSERT_EQ(rdns.size(), 3u);
    std::vector<DerItem> pair = DerMembers(rdns[2].content);
    ASSERT_EQ(pair.size(), 2u);
    // Tag 0x31 is the SET that forms an RDN. The two attributes keep their original bytes and only
    // change places, so the string types still agree with the intermediate's subject.
    Bytes swapped = Der(0x31, Concat({pair[1].whole, pair[0].whole}));
    CertSpec leaf;
    leaf.issuer = Der(0x30, Concat({rdns[0].whole, rdns[1].whole, swapped}));
    // Makes sure the swap really changed the encoding; otherwise a plain byte comparison of the
    // names would pass this test too.
    ASSERT_NE(leaf.issuer, subject);
    leaf.subject = MakeName({{{"03", "order.leaf"}}});
    leaf.publicKeyInfo = Spki("leaf");
    Chain chain({Load("root"), Load("int"), BuildCertificate(*dir_, leaf, "int.key", "md5")});
    ASSERT_EQ(chain.decodeResult(2), 0);
    EXPECT_EQ(chain.verifyAt(Now()), 0);
}

TEST_F(Certificates, VersionsAndOptionalFields) {
    // A1, A2 and A3 are the context tags of the issuer unique ID, the subject unique ID and the
    // extensions. The IDs are bit strings, so their content starts with 00 for no unused bits.
    Bytes issuerId = Der(0xA1, FromHex("0001"));
    Bytes subjectId = Der(0xA2, FromHex("0002"));
    Bytes extensions = Der(
        0xA3, Der(0x30, Der(0x30, Concat({FromHex("0603551d0e"), Der(0x04, FromHex("0401ff"))}))));
    struct Case {
        const char* what;
        int version;
        std::vector<Bytes> extra;
        int result;
    };
    // The version column is the encoded number, with -1 for no field. The six required fields and
    // an explicit version make seven, so one optional field reaches the limit of eight and two
    // make nine.
    const Case cases[] = {
        {"version 1 without the field", -1, {}, 0},
        {"version 1 written out", 0, {}, 0},
        {"version 2", 1, {}, errUnsupported},
        {"version 4", 3, {}, errUnsupported},
        {"version 1 with an issuer unique ID", -1, {issuerId}, errBadEncoding},
        {"version 1 with extensions", 0, {extensions}, errBadEncoding},
        {"version 3 with an issuer unique ID", 2, {issuerId}, 0},
        {"version 3 with a subject unique ID", 2, {subjectId}, 0},
        {"version 3 with extensions", 2, {extensions}, 0},
        {"version 3, an unknown field", 2, {Der(0xA4, {})}, errBadEncoding},
        // At most eight fields in all: one optional field beside the explicit version.
        {"version 3, unique ID and extensions", 2, {issuerId, extensions}, errOverflow},
    };
    for (const Case& c : cases) {
        CertSpec spec;
        spec.version = c.version;
        // Issuer equals subject, and the signing key matches the key inside, so a certificate that
        // decodes is its own root and can be verified alone.
        spec.issuer = spec.subject = MakeName({{{"03", "fields"}}});
        spec.publicKeyInfo = Spki("leaf");
        spec.extra = c.extra;
        Chain chain({BuildCertificate(*dir_, spec, "leaf.key", "md5")});
        EXPECT_EQ(chain.decodeResult(0), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(chain.verifyAt(Now()), 0) << c.what;
        }
    }
    CertSpec spec;
    spec.issuer = spec.subject = MakeName({{{"03", "fields"}}});
    spec.publicKeyInfo = Spki("leaf");
    spec.extra = {subjectId};
    Chain withId({BuildCertificate(*dir_, spec, "leaf.key", "md5")});
    ASSERT_EQ(withId.decodeResult(0), 0);
    // The stored range is the whole content, including the leading byte for unused bits.
    EXPECT_EQ(ToHex(withId[0].subjectUniqueId.data, withId[0].subjectUniqueId.length), "0002");
    EXPECT_EQ(withId[0].issuerUniqueId.length, 0u);
    spec.extra = {extensions};
    Chain chain({BuildCertificate(*dir_, spec, "leaf.key", "md5")});
    ASSERT_EQ(chain.decodeResult(0), 0);
    ASSERT_EQ(chain[0].extensions.size(), 1u);
    // The extension was built without the critical field, whose default is false.
    EXPECT_FALSE(chain[0].extensions[0].critical);
    // An OID the decoder does not recognize gets id 0, and the extension is kept all the same.
    EXPECT_EQ(chain[0].extensions[0].oid.id, 0u);
    EXPECT_EQ(ToHex(chain[0].extensions[0].value.data, chain[0].extensions[0].value.length),
              "0401ff");
}

TEST_F(Certificates, SignedPartIsTheWholeTbsElement) {
    // Pad an extension until the tbsCertificate's content is exactly 600 bytes.
    CertSpec spec;
    spec.issuer = spec.subject = MakeName({{{"03", "six hundred"}}});
    spec.publicKeyInfo = Spki("leaf");
    size_t padding = 0;
    // More padding can also lengthen the length fields around it, so one correction may overshoot.
    // From 300 bytes without padding, adding 300 turns four one-byte lengths into three bytes each
    // and gives 608; the next round takes 8 off and reaches 600. That subtraction wraps in size_t
    // and still comes out right.
    for (int round = 0; round < 4; ++round) {
        spec.extra = {Der(0xA3, Der(0x30, Der(0x30, Concat({FromHex("0603551d0e"),
                                                            Der(0x04, Bytes(padding, 0x41))}))))};
        // The 4 bytes are the tag and a three-byte length, the form used for contents of 256 to
        // 65535 bytes.
        size_t content = BuildTbs(spec).size() - 4;
        padding += 600 - content;
    }
    Bytes tbs = BuildTbs(spec);
    ASSERT_EQ(tbs.size(), 604u);
    // 0x0258 is 600, behind 82, which announces two length bytes.
    ASSERT_EQ(ToHex(tbs.data(), 4), "30820258");
    Chain chain({BuildCertificate(*dir_, spec, "leaf.key", "md5")});
    ASSERT_EQ(chain.decodeResult(0), 0);
    // The signature covers the element with its header, so the range must be 604 bytes long and
    // not 600.
    EXPECT_EQ(chain[0].signedPart.length, 604u);
    EXPECT_EQ(Bytes(chain[0].signedPart.data, chain[0].signedPart.data + 604), tbs);
    EXPECT_EQ(chain.verifyAt(Now()), 0);
}

TEST_F(Certificates, KeyExtractionFaults) {
    Chain chain({Load("leaf")});
    ASSERT_EQ(chain.decodeResult(0), 0);
    const Certificate& leaf = chain[0];
    RsaPublicKey key;
    // A copy with only the id changed, so the key bits are good and the algorithm alone is the
    // reason to refuse.
    AlgorithmId other = leaf.publicKeyAlgorithm;
    other.oid.id = 8;
    EXPECT_EQ(extractRsaKey(other, leaf.publicKey, &key), errUnsupported);
    Bytes bits(leaf.publicKey.data, leaf.publicKey.data + leaf.publicKey.length);
    // The count of unused bits must be 0 for a key, which is made of whole bytes.
    bits[0] = 1;
    EXPECT_EQ(extractRsaKey(leaf.publicKeyAlgorithm, {uint32_t(bits.size()), bits.data()}, &key),
              errBadEncoding);
    // A key is exactly two integers, modulus and exponent; a third is an error and is not skipped.
    Bytes three =
        Concat({Bytes{0}, Der(0x30, Concat({DerInteger({5}), DerInteger({3}), DerInteger({1})}))});
    EXPECT_EQ(extractRsaKey(leaf.publicKeyAlgorithm, {uint32_t(three.size()), three.data()}, &key),
              errBadEncoding);
    Bytes notInteger = Concat({Bytes{0}, Der(0x30, Concat({DerInteger({5}), Der(0x04, {3})}))});
    EXPECT_EQ(extractRsaKey(leaf.publicKeyAlgorithm,
                            {uint32_t(notInteger.size()), notInteger.data()}, &key),
              errBadEncoding);
    // The leading 00 is dropped and the size is counted from the highest set bit: 5 is 101 in
    // binary, so 3 bits. The value ends up in the last byte of the modulus buffer.
    Bytes small =
        Concat({Bytes{0}, Der(0x30, Concat({DerInteger({0x00, 0x05}), DerInteger({3})}))});
    ASSERT_EQ(extractRsaKey(leaf.publicKeyAlgorithm, {uint32_t(small.size()), small.data()}, &key),
              0);
    EXPECT_EQ(key.bits, 3u);
    EXPECT_EQ(key.modulus[kRsaMaxLength - 1], 5);
    // One byte more than the modulus buffer holds. The leading 0x7f is not a zero that could be
    // stripped, so the length has to be refused before anything is copied.
    Bytes huge =
        Concat({Bytes{0},
                Der(0x30, Concat({DerInteger(Bytes(kRsaMaxLength + 1, 0x7f)), DerInteger({3})}))});
    EXPECT_EQ(extractRsaKey(leaf.publicKeyAlgorithm, {uint32_t(huge.size()), huge.data()}, &key),
              errUnsupported);
}

TEST(BuiltInRoots, NamesCertificatesAndDefaults) {
    std::span<const BuiltInRoot> roots = builtInRoots();
    ASSERT_EQ(roots.size(), 5u);
    const char* units[] = {"Class 1 Public Primary Certification Authority",
                           "Class 2 Public Primary Certification Authority",
                           "Class 3 Public Primary Certification Authority",
                           "Class 4 Public Primary Certification Authority",
                           "Secure Server Certification Authority"};
    for (size_t i = 0; i < roots.size(); ++i) {
        EXPECT_EQ(roots[i].subject.length, 97u);
        Name name;
        // The whole element is 97 bytes, so its content of 95 still has a one-byte length and the
        // header is 2 bytes.
        ASSERT_EQ(decodeName(roots[i].subject.length - 2, roots[i].subject.data + 2, &name), 0);
        ASSERT_EQ(name.rdns.size(), 3u);
        const NameAttribute& unit = name.rdns[2].attributes[0];
        EXPECT_EQ(std::string(unit.value, unit.value + unit.length), units[i]);
        // Indexes 2 and 3 are the Class 3 and Class 4 entries; the other three are listed but not
        // trusted unless chosen.
        EXPECT_EQ(trustedByDefault(roots[i]), i == 2 || i == 3) << i;
        freeName(&name);
    }
    const char* serials[] = {"02a1000001", "02a6000001"};
    // Covers just the two roots trusted by default; serials starts at index 2 of roots, hence the
    // i - 2 below.
    for (size_t i = 2; i <= 3; ++i) {
        const BuiltInRoot& root = roots[i];
        EXPECT_EQ(root.certificate.length, 565u);
        Bytes der(root.certificate.data, root.certificate.data + root.certificate.length);
        Chain chain({der});
        ASSERT_EQ(chain.decodeResult(0), 0);
        const Certificate& c = chain[0];
        EXPECT_EQ(c.version, 0u);
        EXPECT_EQ(ToHex(c.serialNumber.data, c.serialNumber.length), serials[i - 2]);
        EXPECT_EQ(c.signatureAlgorithm.oid.id, uint32_t(oidMd2WithRsaEncryption));
        EXPECT_EQ(c.notBefore, 822873600u);  // 1996-01-29 00:00:00
        EXPECT_EQ(c.notAfter, 946684799u);   // 1999-12-31 23:59:59
        Name subject;
        ASSERT_EQ(decodeName(root.subject.length - 2, root.subject.data + 2, &subject), 0);
        // The root's separate subject field must agree with the subject inside its certificate.
        EXPECT_EQ(namesEqual(subject, c.subject), 0);
        freeName(&subject);
        RsaPublicKey key;
        ASSERT_EQ(extractRsaKey(c.publicKeyAlgorithm, c.publicKey, &key), 0);
        EXPECT_EQ(key.bits, 1024u);
        EXPECT_EQ(verifySignedBy(c, c), 0);
        // The validity ended with 1999, so the present time is refused although the signature is
        // good. 900000000 lies between the two bounds checked above and is accepted, even with
        // MD2, since this is a root's own signature.
        EXPECT_EQ(chain.verifyAt(Now()), errCertRejected);
        EXPECT_EQ(chain.verifyAt(900000000), 0);  // 1998
    }
}

TEST_F(Certificates, EveryTruncationFails) {
    for (const char* name : {"root", "leaf"}) {
        Bytes der = Load(name);
        // Starts at zero bytes and stops one short of the full length, so the complete certificate
        // is not among the cuts.
        for (size_t n = 0; n < der.size(); ++n) {
            Bytes cut(der.begin(), der.begin() + n);
            Certificate c;
            EXPECT_NE(decodeCertificate(uint32_t(n), cut.data(), &c), 0) << name << " " << n;
        }
        // A single 00 is a tag without a length, so it counts as bad encoding, while a second
        // complete certificate behind the first is one element too many. The two give different
        // codes.
        Bytes longer = Concat({der, Bytes{0x00}});
        Certificate c;
        EXPECT_EQ(decodeCertificate(uint32_t(longer.size()), longer.data(), &c), errBadEncoding);
        Bytes twice = Concat({der, der});
        EXPECT_EQ(decodeCertificate(uint32_t(twice.size()), twice.data(), &c), errOverflow);
    }
}

TEST_F(Certificates, CorruptedBytesNeverCrash) {
    // Every byte of the intermediate flipped in turn: decoding and checking may fail but must
    // stay inside the bytes (the sanitizer build watches), and a failure keeps nothing.
    Bytes der = Load("int");
    Chain root({Load("root")});
    for (size_t i = 0; i < der.size(); ++i) {
        // The masks change the lowest bit, the highest bit, which in a length byte switches
        // between the short and the long form, and all eight bits.
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes bad = der;
            bad[i] ^= flip;
            Certificate c;
            int result = decodeCertificate(uint32_t(bad.size()), bad.data(), &c);
            if (result == 0) {
                // The result is dropped because either answer is fine here; the call is made for
                // the reads it does on altered fields.
                verifySignedBy(root[0], c);
            } else {
                EXPECT_TRUE(c.issuer.rdns.empty() && c.subject.rdns.empty() &&
                            c.extensions.empty());
            }
            // Runs after failures as well, so freeCertificate has to accept a certificate that
            // decodeCertificate left empty.
            freeCertificate(&c);
        }
    }
}

}  // namespace
