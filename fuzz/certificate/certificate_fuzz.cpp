// Feeds arbitrary bytes to the certificate decoder and the chain check: the input is split
// into its top-level DER elements, each decoded as a certificate, the ones that decode linked
// root first and verified.

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/x509/chain.h"
#include "pagepull/ssl/x509/der.h"
#include "pagepull/ssl/x509/leaf_use.h"

namespace {

constexpr uint32_t kMaxChain = 4;

// The latest start of the certificates, so the checks go on past the validity test.
void FixedTime(uint32_t* now, void* ref) {
    *now = *static_cast<const uint32_t*>(ref);
}

void SameScale(uint32_t*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    Certificate whole;
    if (decodeCertificate(uint32_t(size), data, &whole) == 0) verifySignedBy(whole, whole);
    freeCertificate(&whole);

    DerElement elements[kMaxChain];
    uint32_t count = kMaxChain;
    if (decodeElements(uint32_t(size), data, elements, &count) != 0) return 0;
    ChainNode nodes[kMaxChain];
    ChainNode* last = nullptr;
    uint32_t decoded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* start = i == 0 ? data : elements[i - 1].content + elements[i - 1].length;
        uint32_t length = uint32_t(elements[i].content + elements[i].length - start);
        ChainNode& node = nodes[decoded];
        if (decodeCertificate(length, start, &node.certificate) != 0) continue;
        if (last) last->next = &node;
        last = &node;
        ++decoded;
    }
    uint32_t now = 0;
    for (uint32_t i = 0; i < decoded; ++i) {
        if (nodes[i].certificate.notBefore > now) now = nodes[i].certificate.notBefore;
    }
    ChainClock clock{FixedTime, SameScale, &now};
    verifyChain(decoded ? &nodes[0] : nullptr, clock);
    if (decoded) {
        for (LeafUse use :
             {LeafUse::serverKeyEncipherment, LeafUse::serverSignature, LeafUse::clientSignature}) {
            checkLeafUse(nodes[decoded - 1].certificate, use);
        }
    }
    for (uint32_t i = 0; i < decoded; ++i) freeCertificate(&nodes[i].certificate);
    return 0;
}
