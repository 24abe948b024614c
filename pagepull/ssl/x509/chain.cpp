#include "pagepull/ssl/x509/chain.h"

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/signature.h"
#include "pagepull/ssl/ssl_result.h"

int verifySignedBy(const Certificate& signer, const Certificate& certificate) {
    if (namesEqual(signer.subject, certificate.issuer) != 0) return errNameMismatch;
    RsaPublicKey key;
    if (int result = extractRsaKey(signer.publicKeyAlgorithm, signer.publicKey, &key)) {
        return result;
    }
    const ByteRange& signature = certificate.signature;
    if (signature.length == 0 || signature.data[0] != 0) return errBadEncoding;
    int kind;
    switch (certificate.signatureAlgorithm.oid.id) {
        case oidMd2WithRsaEncryption:
            kind = digestMd2;
            break;
        case oidMd5WithRsaEncryption:
            kind = digestMd5;
            break;
        default:
            return errUnsupported;
    }
    int result =
        verifyDigestSignature(kind, certificate.signedPart.data, certificate.signedPart.length,
                              signature.data + 1, signature.length - 1, key);
    if (result == cryptoUnknownDigest) return errCrypto;
    return result == cryptoOk ? 0 : errCertRejected;
}

int verifyChain(const ChainNode* first, const ChainClock& clock) {
    if (first == nullptr) return errCertRejected;
    uint32_t now = 0;
    clock.timeHook(&now, clock.ref);
    const Certificate* signer = &first->certificate;
    for (const ChainNode* node = first; node != nullptr; node = node->next) {
        const Certificate& certificate = node->certificate;
        uint32_t notBefore = certificate.notBefore, notAfter = certificate.notAfter;
        clock.convertTimeHook(&notBefore, clock.ref);
        clock.convertTimeHook(&notAfter, clock.ref);
        if (now < notBefore || now > notAfter) return errCertRejected;
        if (int result = verifySignedBy(*signer, certificate)) return result;
        signer = &certificate;
    }
    return 0;
}
