#pragma once

#include <cstdint>

#include "pagepull/ssl/byte_range.h"
#include "pagepull/ssl/x509/certificate.h"

// keyUsage bits as RFC 5280 numbers them (bit 0 is the first bit of the BIT STRING).
enum KeyUsageBit : uint16_t {
    keyUsageDigitalSignature = 1 << 0,
    keyUsageKeyEncipherment = 1 << 2,
    keyUsageKeyCertSign = 1 << 5,
};

// The extensions this code understands, as one certificate carries them (RFC 5280 4.2).
struct CertificateExtensions {
    bool hasBasicConstraints = false;
    bool isCa = false;
    bool hasPathLength = false;
    uint32_t pathLength = 0;
    bool hasKeyUsage = false;
    uint16_t keyUsage = 0;
    bool hasExtendedKeyUsage = false;
    bool serverAuth = false;
    bool clientAuth = false;
    bool anyExtendedKeyUsage = false;
    bool hasSubjectAltName = false;
    ByteRange subjectAltNames;  // the GeneralNames' content
};

// Decodes basicConstraints, keyUsage, extendedKeyUsage and subjectAltName. A certificate with
// one of them twice or malformed, or with a critical extension not among them, is refused:
// errCertRejected, the reason named.
int readExtensions(const Certificate& certificate, CertificateExtensions* out);
