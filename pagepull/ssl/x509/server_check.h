#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pagepull/ssl/byte_range.h"
#include "pagepull/ssl/x509/chain.h"

// A certificate trusted as the root of servers' chains.
struct TrustedRoot {
    std::vector<uint8_t> der;
    Certificate certificate;  // points into der
    ~TrustedRoot() { freeCertificate(&certificate); }
};

struct TrustedRoots {
    std::vector<std::unique_ptr<TrustedRoot>> roots;
};

// Adds one DER certificate; the decoding failure otherwise.
int addTrustedRoot(TrustedRoots& trusted, uint32_t length, const uint8_t* der);

// The built-in roots that carry a key.
void addBuiltInTrustedRoots(TrustedRoots& trusted);

// What a server's certificates must satisfy: a chain to one of the roots, valid now, whose
// leaf names the host.
struct ServerCheck {
    const TrustedRoots* trusted = nullptr;
    std::string host;
    ChainClock clock;
};

// The certificates come root first. The root must equal a trusted root by subject and key;
// a single certificate that is not itself trusted (as SSL 2.0 servers send) must be signed by a
// trusted root. The chain is verified, and the leaf must name the host. No certificate at all
// (an anonymous suite) is rejected. 0 or errCertRejected, errNameMismatch, a decoding failure.
int checkServer(const ServerCheck& check, uint32_t count, const ByteRange* certificates);
