/*
 * Decides whether the certificates a server presents lead from a trusted root to a leaf that names
 * the wanted host. checkServer decodes them into linked nodes, has the top one tied to a trusted
 * root and the chain verified, and only then looks at the host name. Roots are collected
 * beforehand in a TrustedRoots list, each owning the bytes its decoded certificate points into.
 * Rejections made here leave a readable reason through failBecause next to the result code.
 */
#include "pagepull/ssl/x509/server_check.h"

#include <cstring>

#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/builtin_roots.h"
#include "pagepull/ssl/x509/extensions.h"
#include "pagepull/ssl/x509/host_match.h"
#include "platform/network/host_address.h"

namespace {

// The length test keeps memcmp from being called on an empty range, whose pointer may be null.
bool sameBytes(const ByteRange& a, const ByteRange& b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

// Algorithms are compared by their bytes rather than by id, because two different identifiers
// outside the table both have id 0.
bool sameKey(const Certificate& a, const Certificate& b) {
    const OidRef& x = a.publicKeyAlgorithm.oid;
    const OidRef& y = b.publicKeyAlgorithm.oid;
    return x.length == y.length && std::memcmp(x.bytes, y.bytes, x.length) == 0 &&
           sameBytes(a.publicKey, b.publicKey);
}

// A node for a chain check that reads the caller's bytes.
ChainNode nodeOver(uint32_t length, const uint8_t* der) {
    ChainNode node;
    node.der = BufferRecord{length, const_cast<uint8_t*>(der)};
    return node;
}

// The chain of `nodes` checked from a trusted root: the first node itself when it is one,
// else a root that signed the lone certificate.
int verifyFromTrustedRoot(const ServerCheck& check, std::vector<ChainNode>& nodes) {
    // The list is root first, so the front is the top of the chain, or the leaf itself when it is
    // alone.
    const Certificate& first = nodes.front().certificate;
    for (const auto& root : check.trusted->roots) {
        const Certificate& trusted = root->certificate;
        // Subject and key decide, not the whole encoding, so a copy of the root with other dates
        // still matches. The chain is then verified from the copy that was sent.
        if (namesEqual(trusted.subject, first.subject) == 0 && sameKey(trusted, first)) {
            return verifyChain(&nodes.front(), check.clock);
        }
    }
    const std::string named = "certificate '" + nameText(first.subject) + "'";
    if (nodes.size() != 1) {
        return failBecause(errCertRejected,
                           named + " at the top of the chain is not a trusted root");
    }
    bool tried = false;
    int result = 0;
    for (const auto& root : check.trusted->roots) {
        // A root that did not issue the certificate by name leaves tried unset, which separates an
        // unknown issuer from a known issuer whose verification failed.
        if (namesEqual(root->certificate.subject, first.issuer) != 0) continue;
        ChainNode top = nodeOver(uint32_t(root->der.size()), root->der.data());
        top.certificate = root->certificate;
        // The root becomes a temporary node above the lone certificate, making a chain of two. It
        // is not in nodes, so checkServer's release loop does not reach it.
        top.next = &nodes.front();
        tried = true;
        // Several roots may share a name but hold different keys, so a failure moves on to the
        // next. If none succeeds, the result of the last one tried is returned.
        result = verifyChain(&top, check.clock);
        if (result == 0) {
            clearFailureReason();  // the roots tried before do not matter
            break;
        }
    }
    if (!tried) return failBecause(errCertRejected, named + " is not signed by a trusted root");
    return result;
}

// Why the leaf does not name the host, with the rule that a common name might hide.
std::string hostMismatch(const Certificate& leaf, const std::string& host) {
    std::string reason =
        "certificate '" + nameText(leaf.subject) + "' is not valid for '" + host + "'";
    CertificateExtensions extensions;
    if (quartet::WrittenAsAddress(host)) {
        return reason + "; an address counts only among its subjectAltName's IP addresses";
    }
    if (readExtensions(leaf, &extensions) == 0 && extensions.hasSubjectAltName) {
        return reason + "; only its subjectAltName counts, and that names other hosts";
    }
    return reason;
}

}  // namespace

// Decoding reads the root's own copy of the bytes, since the certificate keeps pointers into it.
// When it fails, the unique_ptr discards the root and the list is unchanged.
int addTrustedRoot(TrustedRoots& trusted, uint32_t length, const uint8_t* der) {
    auto root = std::make_unique<TrustedRoot>();
    root->der.assign(der, der + length);
    if (int result = decodeCertificate(length, root->der.data(), &root->certificate)) {
        return result;
    }
    trusted.roots.push_back(std::move(root));
    return 0;
}

void addBuiltInTrustedRoots(TrustedRoots& trusted) {
    for (const BuiltInRoot& root : builtInRoots()) {
        if (trustedByDefault(root)) {
            addTrustedRoot(trusted, root.certificate.length, root.certificate.data);
        }
    }
}

int checkServer(const ServerCheck& check, uint32_t count, const ByteRange* certificates) {
    if (count == 0) return failBecause(errCertRejected, "the server sent no certificate");
    if (check.trusted == nullptr) return failBecause(errCertRejected, "no roots are trusted");
    std::vector<ChainNode> nodes;
    // Nodes point at one another inside the vector; without the reservation a push_back could move
    // them and leave the next pointers dangling.
    nodes.reserve(count);
    int result = 0;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        nodes.push_back(nodeOver(certificates[i].length, certificates[i].data));
        result = decodeCertificate(certificates[i].length, certificates[i].data,
                                   &nodes.back().certificate);
        if (i > 0) nodes[i - 1].next = &nodes[i];
    }
    if (result == 0) result = verifyFromTrustedRoot(check, nodes);
    // The last node is the leaf. Its name is checked only after the chain has been verified.
    if (result == 0 && !certificateNamesHost(nodes.back().certificate, check.host)) {
        result = failBecause(errCertRejected, hostMismatch(nodes.back().certificate, check.host));
    }
    // Failures also come through here, so nodes decoded before a later one failed are released
    // too.
    for (ChainNode& node : nodes) freeCertificate(&node.certificate);
    return result;
}
