/*
 * Checks a certificate chain from the root at the head of the list down to its last certificate.
 * verifyChain reads the time once, limits the length and walks the nodes with signer set to the
 * certificate above; the root is its own signer. A node must pass the checks of dates, algorithms,
 * key and extensions before its signature is verified, and then needs the right to sign if another
 * follows. The first failure ends the walk, usually with a text from failBecause. No list of roots
 * is consulted here, so 0 says that the links hold, not whose root it is.
 */
#include "pagepull/ssl/x509/chain.h"

#include <cstring>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/signature.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/extensions.h"
#include "pagepull/ssl/x509/utc_time.h"

namespace {

std::string quoted(const Name& name) {
    return "'" + nameText(name) + "'";
}

std::string algorithmText(const AlgorithmId& algorithm) {
    switch (algorithm.oid.id) {
        case oidMd2WithRsaEncryption:
            return "md2WithRSAEncryption";
        case oidMd4WithRsaEncryption:
            return "md4WithRSAEncryption";
        case oidMd5WithRsaEncryption:
            return "md5WithRSAEncryption";
        case oidSha1WithRsaEncryption:
            return "sha1WithRSAEncryption";
        case oidSha256WithRsaEncryption:
            return "sha256WithRSAEncryption";
        case oidSha384WithRsaEncryption:
            return "sha384WithRSAEncryption";
        case oidSha512WithRsaEncryption:
            return "sha512WithRSAEncryption";
        default:
            // An algorithm without a name here is shown by its OID, so the message still
            // identifies it.
            return oidText(algorithm.oid.length, algorithm.oid.bytes);
    }
}

// The digest a signature algorithm names; 0 for one this code cannot check.
int digestOf(const AlgorithmId& algorithm) {
    switch (algorithm.oid.id) {
        case oidMd2WithRsaEncryption:
            return digestMd2;
        case oidMd5WithRsaEncryption:
            return digestMd5;
        case oidSha1WithRsaEncryption:
            return digestSha1;
        case oidSha256WithRsaEncryption:
            return digestSha256;
        case oidSha384WithRsaEncryption:
            return digestSha384;
        case oidSha512WithRsaEncryption:
            return digestSha512;
        default:
            return 0;
    }
}

// Compares the raw OID bytes, so two unknown algorithms can still be told apart. The parameter tag
// counts as well: a NULL parameter and a missing one both have length 0 but are not the same. The
// length test keeps memcmp away from an empty range's pointer.
bool sameAlgorithm(const AlgorithmId& a, const AlgorithmId& b) {
    return a.oid.length == b.oid.length &&
           std::memcmp(a.oid.bytes, b.oid.bytes, a.oid.length) == 0 &&
           a.parameterTag == b.parameterTag && a.parameters.length == b.parameters.length &&
           (a.parameters.length == 0 ||
            std::memcmp(a.parameters.data, b.parameters.data, a.parameters.length) == 0);
}

// Both ends are inclusive: a certificate is accepted in the very second of notBefore and of
// notAfter.
int checkValidity(const Certificate& certificate, uint32_t now, const ChainClock& clock) {
    uint32_t notBefore = certificate.notBefore, notAfter = certificate.notAfter;
    // The hook changes the value in place, so it works on local copies. The messages use the
    // certificate's own times, not the converted ones.
    clock.convertTimeHook(&notBefore, clock.ref);
    clock.convertTimeHook(&notAfter, clock.ref);
    if (now < notBefore) {
        return failBecause(errCertRejected, "certificate " + quoted(certificate.subject) +
                                                " is not valid before " +
                                                timeText(certificate.notBefore));
    }
    if (now > notAfter) {
        return failBecause(errCertRejected, "certificate " + quoted(certificate.subject) +
                                                " expired on " + timeText(certificate.notAfter));
    }
    return 0;
}

// What a certificate that signs others must be: version 3, marked as an authority, allowed
// to sign certificates, and with room below it for the authorities under it.
int checkAuthority(const Certificate& signer, const CertificateExtensions& extensions,
                   const Certificate& signed_, uint32_t authoritiesBelow) {
    const std::string who = "certificate " + quoted(signer.subject);
    // The version field holds 2 for version 3. A signer without basic constraints is refused just
    // like one that says it is no authority.
    if (signer.version != 2 || !extensions.hasBasicConstraints || !extensions.isCa) {
        return failBecause(errCertRejected, who + " is not a certificate authority but signed " +
                                                quoted(signed_.subject));
    }
    // Key usage restricts only when it is present; a signer without that extension passes.
    if (extensions.hasKeyUsage && (extensions.keyUsage & keyUsageKeyCertSign) == 0) {
        return failBecause(errCertRejected, who + " may not sign certificates but signed " +
                                                quoted(signed_.subject));
    }
    // The certificate at the end of the chain does not count as an authority, so a path length of
    // 0 still permits signing it. A limit of 1 with two authorities below is refused.
    if (extensions.hasPathLength && authoritiesBelow > extensions.pathLength) {
        return failBecause(errCertRejected,
                           who + " allows " + std::to_string(extensions.pathLength) +
                               " authorities below it but has " + std::to_string(authoritiesBelow));
    }
    return 0;
}

}  // namespace

// whose opens the message, as in "the key of certificate ...". The size is read with rsaKeyBits,
// which has no upper limit, so the text can state how large a refused key is. Both limits
// themselves are allowed.
int checkKeySize(const Certificate& certificate, const std::string& whose) {
    uint32_t bits = 0;
    if (int result = rsaKeyBits(certificate.publicKeyAlgorithm, certificate.publicKey, &bits)) {
        return failBecause(result, whose + " is not an RSA key this program can use");
    }
    const std::string has = whose + " has " + std::to_string(bits) + " bits; ";
    if (bits > kMaxKeyBits) {
        return failBecause(errCertRejected, has + "at most " + std::to_string(kMaxKeyBits) +
                                                " are supported (try /secure=modern)");
    }
    if (bits < kMinKeyBits) {
        return failBecause(errCertRejected,
                           has + "at least " + std::to_string(kMinKeyBits) + " are needed");
    }
    return 0;
}

// Checks one link: the names must match, then the signer's key must verify the signature over the
// certificate's signed part. Dates and the right to sign are left to verifyChain. For a root both
// arguments are the same certificate.
int verifySignedBy(const Certificate& signer, const Certificate& certificate) {
    const std::string named = "certificate " + quoted(certificate.subject);
    // namesEqual returns 0 for a match. Comparing names first gives a wrong issuer its own error,
    // which would otherwise look like a bad signature.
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
    // The signature is a BIT STRING whose first byte counts unused bits. It must be 0, and the
    // call below passes the bytes after it.
    if (signature.length == 0 || signature.data[0] != 0) {
        return failBecause(errBadEncoding, "the signature of " + named + " is malformed");
    }
    const int kind = digestOf(certificate.signatureAlgorithm);
    if (kind == 0) {
        return failBecause(errUnsupported, named + " is signed with " +
                                               algorithmText(certificate.signatureAlgorithm) +
                                               ", which this program cannot check");
    }
    int result =
        verifyDigestSignature(kind, certificate.signedPart.data, certificate.signedPart.length,
                              signature.data + 1, signature.length - 1, key);
    // digestOf chose the digest, so an unknown one here is an internal disagreement and not the
    // certificate's doing; it gets errCrypto without a text.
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
    // Taken once, so that the whole chain is judged at the same moment.
    clock.timeHook(&now, clock.ref);
    uint32_t count = 0;
    for (const ChainNode* node = first; node != nullptr; node = node->next) ++count;
    // Each certificate costs a signature check, so a server cannot keep the client busy with
    // a chain longer than any authority's.
    if (count > kMaxChainLength) {
        return failBecause(errCertRejected, "the chain holds " + std::to_string(count) +
                                                " certificates; at most " +
                                                std::to_string(kMaxChainLength) + " are accepted");
    }
    // Starting with the first certificate makes the root verify against its own key. Later nodes
    // verify against the one before them.
    const Certificate* signer = &first->certificate;
    uint32_t index = 0;
    for (const ChainNode* node = first; node != nullptr; node = node->next, ++index) {
        const Certificate& certificate = node->certificate;
        const std::string named = "certificate " + quoted(certificate.subject);
        if (int result = checkValidity(certificate, now, clock)) return result;
        // The algorithm outside the signed part is not covered by the signature, while the copy
        // inside is. Requiring both to agree ties the outer one, which verifySignedBy uses, to
        // what was signed.
        if (!sameAlgorithm(certificate.tbsSignatureAlgorithm, certificate.signatureAlgorithm)) {
            return failBecause(errCertRejected,
                               named + " names the signature algorithm " +
                                   algorithmText(certificate.tbsSignatureAlgorithm) +
                                   " inside but " + algorithmText(certificate.signatureAlgorithm) +
                                   " outside");
        }
        if (int result = checkKeySize(certificate, "the key of " + named)) return result;
        CertificateExtensions extensions;
        // Read for the last certificate too, although only checkAuthority uses the result, so
        // extensions that cannot be read fail the chain at any position.
        if (int result = readExtensions(certificate, &extensions)) return result;
        // MD2 and MD4 can be forged: only a root, which is trusted for itself, may carry them.
        const int id = int(certificate.signatureAlgorithm.oid.id);
        if (index > 0 && (id == oidMd2WithRsaEncryption || id == oidMd4WithRsaEncryption)) {
            return failBecause(errCertRejected, named + " is signed with " +
                                                    algorithmText(certificate.signatureAlgorithm) +
                                                    ", which is refused below a trusted root");
        }
        // Trust starts at a root the chain itself holds; a server that leaves its root out is
        // told apart from a forged link.
        if (index == 0 && namesEqual(certificate.subject, certificate.issuer) != 0) {
            return failBecause(errNameMismatch,
                               named + " at the top of the chain is not self-signed: its issuer " +
                                   quoted(certificate.issuer) + " is missing from the chain");
        }
        if (int result = verifySignedBy(*signer, certificate)) return result;
        // A root of version 1 is trusted as it stands, as the roots of its time are.
        const ChainNode* below = node->next;
        // The last certificate signs nothing and needs no authority. Version 0 means version 1,
        // which has no extensions to mark an authority; the exception holds at index 0 only.
        if (below != nullptr && !(index == 0 && certificate.version == 0)) {
            // Leaves out the certificates down to this one and the last. In a chain of 4 the root
            // has 2 authorities below it, the next has 1 and the third has 0. It cannot wrap,
            // because a node below means index is at most count - 2.
            uint32_t authoritiesBelow = count - index - 2;
            if (int result =
                    checkAuthority(certificate, extensions, below->certificate, authoritiesBelow)) {
                return result;
            }
        }
        // Moves on only after this certificate has passed its checks, so no key verifies the next
        // link before its own certificate was accepted.
        signer = &certificate;
    }
    return 0;
}
