#pragma once

#include <cstdint>
#include <string>

#include "pagepull/ssl/x509/certificate.h"

// A variable-length value the engine owns: allocated, resized and freed through its hooks.
struct BufferRecord {
    uint32_t length = 0;
    uint8_t* pointer = nullptr;
};

// One certificate of a chain. Chains are kept root first: the first node is the self-signed
// certificate, the last the end entity. The decoded certificate points into der.
struct ChainNode {
    ChainNode* next = nullptr;
    BufferRecord der;
    Certificate certificate;
};

// Where the chain check gets the time: the current time, and the conversion of a
// certificate's time into the scale of the current time.
struct ChainClock {
    void (*timeHook)(uint32_t* now, void* ref) = nullptr;
    void (*convertTimeHook)(uint32_t* time, void* ref) = nullptr;
    void* ref = nullptr;
};

// RSA moduli of certificates and of the keys exchanged under them: from 1024 to 4096 bits.
constexpr uint32_t kMinKeyBits = 1024;
constexpr uint32_t kMaxKeyBits = 4096;
// Certificates in a chain, root and leaf included.
constexpr uint32_t kMaxChainLength = 10;

// The certificate's key within those sizes; `whose` begins the reason ("the server's key").
int checkKeySize(const Certificate& certificate, const std::string& whose);

// signer's key over signed's tbsCertificate, signed's issuer naming signer's subject.
int verifySignedBy(const Certificate& signer, const Certificate& certificate);

// The chain as RFC 5280 section 6 validates it, for what this code supports: every certificate
// within its validity period, with the same signature algorithm inside and out, an RSA key of
// kMinKeyBits to kMaxKeyBits, only extensions it understands marked critical; the first signed
// by itself and each further one by the one before it, MD2 and MD4 only on the first. Every
// certificate that signs another is an authority (version 3, basicConstraints cA, keyCertSign
// when keyUsage is there, its pathLenConstraint kept), except a first of version 1. An empty
// chain, or one of more than kMaxChainLength, is rejected. Each refusal names its reason.
int verifyChain(const ChainNode* first, const ChainClock& clock);
