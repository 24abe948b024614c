#include "pagepull/ssl/x509/chain.h"

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/signature.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/utc_time.h"

namespace {

std::string quoted(const Name& name) {
    return "'" + nameText(name) + "'";
}

}  // namespace

int verifySignedBy(const Certificate& signer, const Certificate& certificate) {
    const std::string named = "certificate " + quoted(certificate.subject);
    if (namesEqual(signer.subject, certificate.issuer) != 0) {
        return failBecause(errNameMismatch, named + " was issued by " + quoted(certificate.issuer) +
                                                ", not by " + quoted(signer.subject));
    }
    RsaPublicKey key;
    if (int result = extractRsaKey(signer.publicKeyAlgorithm, signer.publicKey, &key)) {
        return failBecause(result, "the key of certificate " + quoted(signer.subject) +
                                       " is not an RSA key this program can use");
    }
    const ByteRange& signature = certificate.signature;
    if (signature.length == 0 || signature.data[0] != 0) {
        return failBecause(errBadEncoding, "the signature of " + named + " is malformed");
    }
    int kind;
    switch (certificate.signatureAlgorithm.oid.id) {
        case oidMd2WithRsaEncryption:
            kind = digestMd2;
            break;
        case oidMd5WithRsaEncryption:
            kind = digestMd5;
            break;
        default: {
            const OidRef& oid = certificate.signatureAlgorithm.oid;
            return failBecause(errUnsupported, named + " is signed with algorithm " +
                                                   oidText(oid.length, oid.bytes) +
                                                   ", which this program cannot check");
        }
    }
    int result =
        verifyDigestSignature(kind, certificate.signedPart.data, certificate.signedPart.length,
                              signature.data + 1, signature.length - 1, key);
    if (result == cryptoUnknownDigest) return errCrypto;
    if (result != cryptoOk) {
        return failBecause(errCertRejected, "the signature of " + named +
                                                " does not verify with the key of " +
                                                quoted(signer.subject));
    }
    return 0;
}

int verifyChain(const ChainNode* first, const ChainClock& clock) {
    if (first == nullptr) return failBecause(errCertRejected, "the chain holds no certificate");
    uint32_t now = 0;
    clock.timeHook(&now, clock.ref);
    const Certificate* signer = &first->certificate;
    for (const ChainNode* node = first; node != nullptr; node = node->next) {
        const Certificate& certificate = node->certificate;
        uint32_t notBefore = certificate.notBefore, notAfter = certificate.notAfter;
        clock.convertTimeHook(&notBefore, clock.ref);
        clock.convertTimeHook(&notAfter, clock.ref);
        if (now < notBefore) {
            return failBecause(errCertRejected, "certificate " + quoted(certificate.subject) +
                                                    " is not valid before " +
                                                    timeText(certificate.notBefore));
        }
        if (now > notAfter) {
            return failBecause(errCertRejected, "certificate " + quoted(certificate.subject) +
                                                    " expired on " +
                                                    timeText(certificate.notAfter));
        }
        if (int result = verifySignedBy(*signer, certificate)) return result;
        signer = &certificate;
    }
    return 0;
}
