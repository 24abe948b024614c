#pragma once

// Certificates put together field by field and signed by OpenSSL's command-line tool, for the
// shapes OpenSSL will not make itself (MD2 signatures, other versions, odd fields).

#include <string>
#include <vector>

#include "pagepull/ssl/crypto/md2.h"
#include "tests/pagepull/ssl/openssl_tool.h"

const Bytes kMd2WithRsaOid = FromHex("06092a864886f70d010102");
const Bytes kMd5WithRsaOid = FromHex("06092a864886f70d010104");
const Bytes kSha1WithRsaOid = FromHex("06092a864886f70d010105");

inline Bytes AlgorithmIdentifier(const Bytes& oid) {
    return Der(0x30, Concat({oid, Der(0x05, {})}));
}

struct NamePart {
    const char* type;  // 2.5.4.x attribute number as hex, e.g. "0b" for OU
    std::string value;
};

// A Name of one RDN per inner list, PrintableString values.
inline Bytes MakeName(const std::vector<std::vector<NamePart>>& rdns) {
    Bytes sets;
    for (const auto& rdn : rdns) {
        Bytes attributes;
        for (const NamePart& part : rdn) {
            Bytes oid = Concat({FromHex("06035504"), FromHex(part.type)});
            attributes =
                Concat({attributes, Der(0x30, Concat({oid, Der(0x13, ToBytes(part.value))}))});
        }
        sets = Concat({sets, Der(0x31, attributes)});
    }
    return Der(0x30, sets);
}

struct CertSpec {
    int version = 2;  // the explicit version's value; -1 leaves the field out
    Bytes serial = {0x01};
    Bytes signatureOid = kMd5WithRsaOid;
    Bytes issuer;
    std::string notBefore = "200101000000Z";
    std::string notAfter = "491231235959Z";
    Bytes subject;
    Bytes publicKeyInfo;       // SubjectPublicKeyInfo element
    std::vector<Bytes> extra;  // elements after it: unique IDs, extensions
};

inline Bytes BuildTbs(const CertSpec& spec) {
    Bytes fields;
    if (spec.version >= 0) fields = Der(0xA0, DerInteger({uint8_t(spec.version)}));
    Bytes validity =
        Der(0x30, Concat({Der(0x17, ToBytes(spec.notBefore)), Der(0x17, ToBytes(spec.notAfter))}));
    fields = Concat({fields, DerInteger(spec.serial), AlgorithmIdentifier(spec.signatureOid),
                     spec.issuer, validity, spec.subject, spec.publicKeyInfo});
    for (const Bytes& e : spec.extra) fields = Concat({fields, e});
    return Der(0x30, fields);
}

// Signs tbs with the key in keyPem over a `digest` ("md2", "md5" or "sha1") DigestInfo and
// labels it algorithmOid; the two may disagree on purpose.
inline Bytes SignTbs(const ScratchDir& dir, const Bytes& tbs, const std::string& keyPem,
                     const Bytes& algorithmOid, const std::string& digest) {
    WriteFile(dir / "tbs.bin", tbs);
    if (digest == "md2") {
        Md2Context ctx;
        md2Init(ctx);
        md2Update(ctx, tbs.data(), tbs.size());
        uint8_t md[16];
        md2Final(ctx, md);
        Bytes info = Concat({FromHex("3020300c06082a864886f70d020205000410"), Bytes(md, md + 16)});
        WriteFile(dir / "info.bin", info);
        EXPECT_EQ(
            RunIn(dir, "openssl pkeyutl -sign -inkey " + keyPem + " -in info.bin -out tbs.sig"), 0);
    } else {
        EXPECT_EQ(
            RunIn(dir, "openssl dgst -" + digest + " -sign " + keyPem + " -out tbs.sig tbs.bin"),
            0);
    }
    Bytes signature = Concat({Bytes{0x00}, ReadFile(dir / "tbs.sig")});
    return Der(0x30, Concat({tbs, AlgorithmIdentifier(algorithmOid), Der(0x03, signature)}));
}

inline Bytes BuildCertificate(const ScratchDir& dir, const CertSpec& spec,
                              const std::string& keyPem, const std::string& digest) {
    return SignTbs(dir, BuildTbs(spec), keyPem, spec.signatureOid, digest);
}
