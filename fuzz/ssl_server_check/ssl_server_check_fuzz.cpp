// Feeds arbitrary bytes to the server check: the input's top-level DER elements are the
// server's certificates, root first, and the first one is also the trusted root; the host
// names are matched against every certificate that decodes.

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/x509/der.h"
#include "pagepull/ssl/x509/host_match.h"
#include "pagepull/ssl/x509/server_check.h"

namespace {

constexpr uint32_t kMaxChain = 4;
const char* const kHosts[] = {"localhost", "a.example.com", "127.0.0.1", "::1", "127.1"};

// The latest start of the certificates that decode, so the checks go on past the validity test.
void LatestStart(uint32_t* now, void* ref) {
    *now = *static_cast<const uint32_t*>(ref);
}

void SameScale(uint32_t*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    DerElement elements[kMaxChain];
    uint32_t count = kMaxChain;
    if (decodeElements(uint32_t(size), data, elements, &count) != 0 || count == 0) return 0;
    ByteRange certificates[kMaxChain];
    uint32_t latestStart = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* start = i == 0 ? data : elements[i - 1].content + elements[i - 1].length;
        certificates[i] = {uint32_t(elements[i].content + elements[i].length - start), start};
        Certificate certificate;
        if (decodeCertificate(certificates[i].length, start, &certificate) != 0) continue;
        for (const char* host : kHosts) certificateNamesHost(certificate, host);
        if (certificate.notBefore > latestStart) latestStart = certificate.notBefore;
        freeCertificate(&certificate);
    }
    TrustedRoots trusted;
    addTrustedRoot(trusted, certificates[0].length, certificates[0].data);
    for (const char* host : kHosts) {
        ServerCheck check{&trusted, host, ChainClock{LatestStart, SameScale, &latestStart}};
        checkServer(check, count, certificates);
    }
    return 0;
}
