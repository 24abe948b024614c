#pragma once

#include "pagepull/ssl/x509/certificate.h"

// What the end entity's key is used for in the handshake.
enum class LeafUse {
    serverKeyEncipherment,  // RSA key exchange: the client encrypts the pre-master secret
    serverSignature,        // the server signs its temporary export key
    clientSignature,        // the client signs CertificateVerify
};

// The end entity's certificate allows the use: keyUsage, when present, holds keyEncipherment
// or digitalSignature as the use needs; extendedKeyUsage, when present, serverAuth or
// clientAuth as the side needs, or anyExtendedKeyUsage; the key has kMinKeyBits to kMaxKeyBits.
// errCertRejected with the reason named.
int checkLeafUse(const Certificate& leaf, LeafUse use);
