// The rules a chain must keep beyond names, dates and signatures, on certificates that
// Debian's openssl makes with the extensions of each case: authorities, key usages, path
// lengths, critical extensions, algorithms and key sizes, each refusal with its reason.

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/leaf_use.h"
#include "tests/pagepull/ssl/cert_builder.h"
#include "tests/pagepull/ssl/x509/decoded_chain.h"

namespace {

// One certificate: self-signed when signer is empty; version 1 when ext is empty.
struct Made {
    // Stem of the files made from this row: .csr, .ext, .pem and .der.
    const char* name;
    const char* subject;
    // Stem of a .key file, which several rows may share.
    const char* key;
    // Name of another row, which must come earlier, because its .pem has to exist by then.
    const char* signer;
    // Extension lines in openssl's configuration syntax, separated by newlines. They pass through
    // printf as its format, inside single quotes, so they can hold neither a percent sign nor a
    // single quote.
    const char* ext;
    const char* digest = "sha256";
    int days = 30;
};

const char* const kCa = "basicConstraints=critical,CA:TRUE";

// The rows that begin with shop share subject, key and signer and differ in how they fail to be an
// authority: shop and shopNoBc carry other extensions only, shopFalse says CA:FALSE, and shopV1
// has no extensions. root2060 runs for 12500 days, about 34 years, to end after 2050; its leaf
// ends 500 days sooner.
const Made kMade[] = {
    {"root", "/CN=Root", "big", "", kCa},
    {"root2060", "/CN=Long Root", "big", "", kCa, "sha256", 12500},
    {"rootv1", "/CN=Old Root", "big", "", "", "md5"},
    {"rootNotCa", "/CN=Not CA Root", "big", "", "basicConstraints=CA:FALSE"},
    {"ca", "/CN=Shop CA", "ca", "root", kCa},
    {"caSha1", "/CN=Sha1 CA", "ca", "root", kCa, "sha1"},
    {"caPath0", "/CN=Path0 CA", "ca", "root", "basicConstraints=critical,CA:TRUE,pathlen:0"},
    {"caUnderPath0", "/CN=Under CA", "ca", "caPath0", kCa},
    {"caNoSign", "/CN=NoSign CA", "ca", "root",
     "basicConstraints=critical,CA:TRUE\nkeyUsage=digitalSignature"},
    {"caSign", "/CN=Sign CA", "ca", "root",
     "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign"},
    {"shop", "/CN=Shop", "ca", "root", "subjectAltName=DNS:shop.test"},
    {"shopFalse", "/CN=Shop", "ca", "root", "basicConstraints=CA:FALSE"},
    {"shopNoBc", "/CN=Shop", "ca", "root", "subjectKeyIdentifier=hash"},
    {"shopV1", "/CN=Shop", "ca", "root", ""},
    {"leaf", "/CN=localhost", "leaf", "ca", "subjectAltName=DNS:localhost"},
    {"leafOfShop", "/CN=localhost", "leaf", "shop", "subjectAltName=DNS:localhost"},
    {"leafOfShopFalse", "/CN=localhost", "leaf", "shopFalse", "subjectAltName=DNS:localhost"},
    {"leafOfShopNoBc", "/CN=localhost", "leaf", "shopNoBc", "subjectAltName=DNS:localhost"},
    {"leafOfShopV1", "/CN=localhost", "leaf", "shopV1", "subjectAltName=DNS:localhost"},
    {"leafOfPath0", "/CN=localhost", "leaf", "caPath0", "subjectAltName=DNS:localhost"},
    {"leafUnderPath0", "/CN=localhost", "leaf", "caUnderPath0", "subjectAltName=DNS:localhost"},
    {"leafOfNoSign", "/CN=localhost", "leaf", "caNoSign", "subjectAltName=DNS:localhost"},
    {"leafOfSign", "/CN=localhost", "leaf", "caSign", "subjectAltName=DNS:localhost"},
    {"leafOfSha1", "/CN=localhost", "leaf", "caSha1", "subjectAltName=DNS:localhost", "sha1"},
    {"leafOfV1Root", "/CN=localhost", "leaf", "rootv1", "subjectAltName=DNS:localhost", "md5"},
    {"leafOfNotCaRoot", "/CN=localhost", "leaf", "rootNotCa", "subjectAltName=DNS:localhost"},
    {"leafOfLongRoot", "/CN=localhost", "big", "root2060", "subjectAltName=DNS:localhost", "sha512",
     12000},
    {"leafSha384", "/CN=localhost", "leaf", "ca", "subjectAltName=DNS:localhost", "sha384"},
    {"leafCritical", "/CN=localhost", "leaf", "ca", "1.2.3.4=critical,ASN1:UTF8String:x"},
    {"leafPlain", "/CN=localhost", "leaf", "ca", "1.2.3.4=ASN1:UTF8String:x"},
    {"leafSmall", "/CN=localhost", "small", "ca", "subjectAltName=DNS:localhost"},
    {"leafSigning", "/CN=localhost", "leaf", "ca", "keyUsage=critical,digitalSignature"},
    {"leafEnciphering", "/CN=localhost", "leaf", "ca", "keyUsage=critical,keyEncipherment"},
    {"leafClient", "/CN=localhost", "leaf", "ca", "extendedKeyUsage=clientAuth"},
    {"leafServer", "/CN=localhost", "leaf", "ca", "extendedKeyUsage=serverAuth,clientAuth"},
    {"leafAnyUse", "/CN=localhost", "leaf", "ca", "extendedKeyUsage=anyExtendedKeyUsage"},
};

// Keys and certificates are made once for the whole suite, because each row costs several openssl
// runs. Tests may add files to the shared directory but must leave the ones made here as they are.
class PathRules : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        const ScratchDir& d = *dir_;
        // 1024 bits is the least that is accepted, so ca.key and leaf.key sit right on the limit
        // and small.key falls below it.
        ASSERT_EQ(RunIn(d,
                        "openssl genrsa -out big.key 2048 && openssl genrsa -out ca.key 1024 "
                        "&& openssl genrsa -out leaf.key 1024 && "
                        "openssl genrsa -out small.key 512"),
                  0);
        int serial = 1;
        for (const Made& m : kMade) {
            std::string n = m.name;
            std::string command = std::string("openssl req -new -key ") + m.key + ".key -subj '" +
                                  m.subject + "' -out " + n + ".csr && ";
            if (*m.ext) command += std::string("printf '") + m.ext + "\\n' >" + n + ".ext && ";
            command += std::string("openssl x509 -req -in ") + n + ".csr -" + m.digest + " -days " +
                       std::to_string(m.days) + " -set_serial " + std::to_string(serial++) +
                       (*m.ext ? " -extfile " + n + ".ext" : "");
            // A signed row needs the signer's certificate and the signer's key, which have
            // different stems: leafOfPath0 is signed with caPath0.pem and ca.key. A root signs
            // itself with its own key.
            command += *m.signer ? std::string(" -CA ") + m.signer + ".pem -CAkey " +
                                       KeyOf(m.signer) + ".key"
                                 : std::string(" -signkey ") + m.key + ".key";
            // Later rows need the PEM form for -CA; the tests load the DER form.
            command += " -out " + n + ".pem && openssl x509 -in " + n + ".pem -outform DER -out " +
                       n + ".der";
            ASSERT_EQ(RunIn(d, command), 0) << n;
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    // An unknown name gives an empty string, so the command asks for a file called .key and the
    // setup fails.
    static std::string KeyOf(const std::string& name) {
        for (const Made& m : kMade) {
            if (name == m.name) return m.key;
        }
        return "";
    }
    static Bytes Load(const std::string& name) { return ReadFile(*dir_ / (name + ".der")); }

    static ScratchDir* dir_;
};

ScratchDir* PathRules::dir_;

uint32_t Now() {
    return uint32_t(std::time(nullptr));
}

struct ChainCase {
    std::vector<const char*> chain;  // root first
    int result;
    const char* reason;  // the whole reason line; empty for an accepted chain
};

TEST_F(PathRules, ChainsRefusedWithTheirReasonAndAccepted) {
    // rootv1 passes without basicConstraints, while shopV1, which lacks them below a root, is
    // refused, as is a root that states CA:FALSE. With pathlen:0 a leaf may stand directly below
    // caPath0, but caUnderPath0 is one authority where 0 are allowed. In the last chain ca stands
    // below ca although root issued it, so the expected reason needs the length, 1 + 9 + 1 = 11,
    // to be judged before the issuers.
    const ChainCase cases[] = {
        {{"root", "ca", "leaf"}, 0, ""},
        {{"root", "caSha1", "leafOfSha1"}, 0, ""},
        {{"root", "ca", "leafSha384"}, 0, ""},
        {{"root", "caSign", "leafOfSign"}, 0, ""},
        {{"root", "caPath0", "leafOfPath0"}, 0, ""},
        {{"rootv1", "leafOfV1Root"}, 0, ""},
        {{"root2060", "leafOfLongRoot"}, 0, ""},
        {{"root", "ca", "leafPlain"}, 0, ""},
        {{"root", "shop", "leafOfShop"},
         errCertRejected,
         "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"},
        {{"root", "shopFalse", "leafOfShopFalse"},
         errCertRejected,
         "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"},
        {{"root", "shopNoBc", "leafOfShopNoBc"},
         errCertRejected,
         "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"},
        {{"root", "shopV1", "leafOfShopV1"},
         errCertRejected,
         "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"},
        {{"rootNotCa", "leafOfNotCaRoot"},
         errCertRejected,
         "certificate 'CN=Not CA Root' is not a certificate authority but signed 'CN=localhost'"},
        {{"root", "caNoSign", "leafOfNoSign"},
         errCertRejected,
         "certificate 'CN=NoSign CA' may not sign certificates but signed 'CN=localhost'"},
        {{"root", "caPath0", "caUnderPath0", "leafUnderPath0"},
         errCertRejected,
         "certificate 'CN=Path0 CA' allows 0 authorities below it but has 1"},
        {{"root", "ca", "leafCritical"},
         errCertRejected,
         "critical extension 1.2.3.4 in 'CN=localhost' is not understood"},
        {{"root", "ca", "leafSmall"},
         errCertRejected,
         "the key of certificate 'CN=localhost' has 512 bits; at least 1024 are needed"},
        {{"root", "ca", "ca", "ca", "ca", "ca", "ca", "ca", "ca", "ca", "leaf"},
         errCertRejected,
         "the chain holds 11 certificates; at most 10 are accepted"},
    };
    for (const ChainCase& c : cases) {
        std::vector<Bytes> ders;
        for (const char* name : c.chain) ders.push_back(Load(name));
        Chain chain(ders);
        // Decoding has to succeed first, so that a refusal below comes from the rules of the
        // chain.
        for (size_t i = 0; i < ders.size(); ++i) ASSERT_EQ(chain.decodeResult(i), 0) << i;
        // The reason is kept outside the chain and outlasts a call. Four rows running expect the
        // same text about Shop, so without this a missing reason could pass on the text of the row
        // before.
        clearFailureReason();
        EXPECT_EQ(chain.verifyAt(Now()), c.result) << c.chain.back();
        if (c.result != 0) EXPECT_EQ(failureReason(c.result), c.reason) << c.chain.back();
    }
}

TEST_F(PathRules, DatesFrom2050AreGeneralizedTime) {
    Chain chain({Load("root2060"), Load("leafOfLongRoot")});
    ASSERT_EQ(chain.decodeResult(0), 0);
    // A two-digit year ends at 2049, so a later end shows that the four-digit form was decoded.
    EXPECT_GT(chain[0].notAfter, 2524608000u);                          // after 2050-01-01
    EXPECT_EQ(chain.verifyAt(chain[0].notAfter - 1), errCertRejected);  // the leaf ends first
    // The bound is inclusive: at the very second of its notAfter the leaf is still valid.
    EXPECT_EQ(chain.verifyAt(chain[1].notAfter), 0);
}

TEST_F(PathRules, LeafUses) {
    struct Case {
        const char* leaf;
        LeafUse use;
        const char* reason;  // empty when allowed
    };
    // A leaf without keyUsage passes for encipherment and for signatures; one with keyUsage passes
    // only for what it lists. extendedKeyUsage is a separate hurdle: leafServer lists both
    // purposes and serves both sides, while clientAuth alone fails for a server. With a small key
    // the text names the side that the use belongs to.
    const Case cases[] = {
        {"leaf", LeafUse::serverKeyEncipherment, ""},
        {"leafSigning", LeafUse::serverSignature, ""},
        {"leafSigning", LeafUse::clientSignature, ""},
        {"leafEnciphering", LeafUse::serverKeyEncipherment, ""},
        {"leafServer", LeafUse::serverKeyEncipherment, ""},
        {"leafServer", LeafUse::clientSignature, ""},
        {"leafAnyUse", LeafUse::serverKeyEncipherment, ""},
        {"leafSigning", LeafUse::serverKeyEncipherment,
         "certificate 'CN=localhost' does not allow its key to be used for key encipherment"},
        {"leafEnciphering", LeafUse::serverSignature,
         "certificate 'CN=localhost' does not allow its key to be used for digital signatures"},
        {"leafClient", LeafUse::serverKeyEncipherment,
         "certificate 'CN=localhost' is not meant for servers (its extendedKeyUsage lacks "
         "serverAuth)"},
        {"leafSmall", LeafUse::serverKeyEncipherment,
         "the server's key has 512 bits; at least 1024 are needed"},
        {"leafSmall", LeafUse::clientSignature,
         "the client's key has 512 bits; at least 1024 are needed"},
    };
    for (const Case& c : cases) {
        // One certificate is enough, because the use is judged on the leaf alone and no chain is
        // verified here.
        Chain chain({Load(c.leaf)});
        ASSERT_EQ(chain.decodeResult(0), 0);
        clearFailureReason();
        int result = checkLeafUse(chain[0], c.use);
        EXPECT_EQ(result, *c.reason ? errCertRejected : 0) << c.leaf;
        if (*c.reason) EXPECT_EQ(failureReason(result), c.reason) << c.leaf;
    }
}

// Shapes openssl will not make: a key over 4096 bits, algorithms that disagree, extensions
// twice or malformed, MD4.
TEST_F(PathRules, HandMadeRefusals) {
    const ScratchDir& d = *dir_;
    // Three steps down: the file holds one certificate, its first member is the signed part, and
    // the members of that part are listed here.
    std::vector<DerItem> rootTbs =
        DerMembers(DerMembers(DerMembers(Load("root"))[0].content)[0].content);
    // Picks the root's subject, which becomes the issuer of the certificates made below. The
    // version under tag A0 is optional: with it the subject is member 5, after version, serial,
    // algorithm, issuer and validity; without it, member 4.
    const Bytes issuer = rootTbs[5 - (rootTbs[0].tag == 0xA0 ? 0 : 1)].whole;
    ASSERT_EQ(RunIn(d, "openssl pkey -in leaf.key -pubout -outform DER -out leaf.spki"), 0);
    const Bytes leafKey = ReadFile(d / "leaf.spki");
    const Bytes kSha256Oid = FromHex("06092a864886f70d01010b");
    const Bytes kMd4Oid = FromHex("06092a864886f70d010103");
    // Joins the extensions in one SEQUENCE inside the context tag 3, A3, where a certificate
    // carries them. Repeats are kept, which the row called twice depends on.
    auto extensions = [](std::vector<Bytes> list) {
        Bytes all;
        for (const Bytes& e : list) all = Concat({all, e});
        return Der(0xA3, Der(0x30, all));
    };
    const Bytes caTrue = Der(
        0x30, Concat({FromHex("0603551d13"), FromHex("0101ff"), Der(0x04, FromHex("30030101ff"))}));
    const Bytes brokenAltName =
        Der(0x30, Concat({FromHex("0603551d11"), Der(0x04, FromHex("3100"))}));
    // An RSA key of 8192 bits: only its size is ever looked at.
    Bytes modulus(1024, 0xC5);
    // The top bit of c5 is set, so 1024 such bytes count as the full 8192 bits. The 0 that opens
    // the BIT STRING is its number of unused bits.
    Bytes hugeKey =
        Der(0x30, Concat({AlgorithmIdentifier(FromHex("06092a864886f70d010101")),
                          Der(0x03, Concat({Bytes{0}, Der(0x30, Concat({DerInteger(modulus),
                                                                        DerInteger({3})}))}))}));
    struct Case {
        const char* what;
        Bytes key;
        // The algorithm named within the signed part; outerOid stands beside the signature, and
        // the two must agree.
        Bytes innerOid;
        Bytes outerOid;
        std::vector<Bytes> extensions;
        int result;
        const char* reason;
    };
    // The first row is the control: with the same builder, issuer and signing key it is accepted,
    // so a later refusal comes from what its row changes.
    const Case cases[] = {
        {"accepted", leafKey, kSha256Oid, kSha256Oid, {}, 0, ""},
        {"8192 bits",
         hugeKey,
         kSha256Oid,
         kSha256Oid,
         {},
         errCertRejected,
         "the key of certificate 'CN=made' has 8192 bits; at most 4096 are supported (try "
         "/secure=modern)"},
        {"algorithms differ",
         leafKey,
         kMd5WithRsaOid,
         kSha256Oid,
         {},
         errCertRejected,
         "certificate 'CN=made' names the signature algorithm md5WithRSAEncryption inside but "
         "sha256WithRSAEncryption outside"},
        {"twice",
         leafKey,
         kSha256Oid,
         kSha256Oid,
         {caTrue, caTrue},
         errCertRejected,
         "extension 2.5.29.19 appears twice in 'CN=made'"},
        {"altName broken",
         leafKey,
         kSha256Oid,
         kSha256Oid,
         {brokenAltName},
         errCertRejected,
         "extension 2.5.29.17 in 'CN=made' cannot be decoded"},
        {"md4",
         leafKey,
         kMd4Oid,
         kMd4Oid,
         {},
         errCertRejected,
         "certificate 'CN=made' is signed with md4WithRSAEncryption, which is refused below a "
         "trusted root"},
    };
    for (const Case& c : cases) {
        CertSpec spec;
        spec.signatureOid = c.innerOid;
        // The same bytes as the root's subject, so that no row is refused for its issuer.
        spec.issuer = issuer;
        spec.subject = MakeName({{{"03", "made"}}});
        spec.publicKeyInfo = c.key;
        if (!c.extensions.empty()) spec.extra = {extensions(c.extensions)};
        // The digest is sha256 in every row, whatever outerOid says, so the md4 row rests on the
        // algorithm's name and not on a real MD4 signature.
        Bytes der = SignTbs(d, BuildTbs(spec), "big.key", c.outerOid, "sha256");
        Chain chain({Load("root"), der});
        // Even the repeated and the broken extension decode without an error; refusing them is
        // left to verifyChain.
        ASSERT_EQ(chain.decodeResult(1), 0) << c.what;
        clearFailureReason();
        EXPECT_EQ(chain.verifyAt(Now()), c.result) << c.what;
        if (c.result != 0) EXPECT_EQ(failureReason(c.result), c.reason) << c.what;
    }
}

}  // namespace
