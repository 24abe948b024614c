#pragma once

#include <cstdint>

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

// signer's key over signed's tbsCertificate, signed's issuer naming signer's subject.
int verifySignedBy(const Certificate& signer, const Certificate& certificate);

// Every certificate within its validity period, the first signed by itself and each further
// one by the one before it. An empty chain is rejected.
int verifyChain(const ChainNode* first, const ChainClock& clock);
