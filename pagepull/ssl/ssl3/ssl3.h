#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/handshake_hash.h"
#include "pagepull/ssl/engine/ssl_context.h"

enum HandshakeType : uint8_t {
    hsHelloRequest = 0,
    hsClientHello = 1,
    hsServerHello = 2,
    hsCertificate = 11,
    hsServerKeyExchange = 12,
    hsCertificateRequest = 13,
    hsServerHelloDone = 14,
    hsCertificateVerify = 15,
    hsClientKeyExchange = 16,
    hsFinished = 20,
};

constexpr uint32_t kHandshakeHeader = 4;

// Adds the header, hashes the message and queues it in records of type 22.
int sendHandshakeMessage(SslContext& ctx, uint8_t type, const uint8_t* body, uint32_t length);

// Parse and reply steps of the state table. Parsers get the body after the 4-byte header.
int sendClientHello3(SslContext& ctx);
int parseHelloRequest(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseServerHello3(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseServerCertificate3(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseServerKeyExchange3(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseCertificateRequest3(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseServerHelloDone3(SslContext& ctx, const uint8_t* body, uint32_t length);
int sendClientFlight3(SslContext& ctx);

int parseClientHello3(SslContext& ctx, const uint8_t* body, uint32_t length);
int sendServerFlight3(SslContext& ctx);
int parseClientCertificate3(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseClientKeyExchange3(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseCertificateVerify3(SslContext& ctx, const uint8_t* body, uint32_t length);

// Finished of either role: the peer's checked, then ours if still owed and the session kept.
int parseFinished3(SslContext& ctx, const uint8_t* body, uint32_t length);
int finishHandshake3(SslContext& ctx);
int sendFinished3(SslContext& ctx);  // marks the current write state ready

// A certificate list, decoded into the peer chain (root first) and checked; the leaf's key
// becomes the peer key. An empty list leaves an empty chain.
int parseCertificateList(SslContext& ctx, const uint8_t* body, uint32_t length);
int sendCertificate3(SslContext& ctx);  // the own chain, leaf first

// Master secret from the pre-master secret (which is then freed), and the pending states'
// keys from the master secret and both randoms.
int deriveMasterSecret(SslContext& ctx);
int deriveKeys(SslContext& ctx);

// What a ServerKeyExchange signs: MD5 then SHA-1 over both randoms and the parameters.
constexpr uint32_t kKeyExchangeHashLength = 36;
void hashKeyExchangeParams(const SslContext& ctx, const uint8_t* params, uint32_t length,
                           uint8_t out[kKeyExchangeHashLength]);

// MD5 and SHA-1 parts over the messages so far; without a sender for CertificateVerify.
constexpr uint32_t kFinishedLength = 36;
void computeFinished(const SslContext& ctx, const uint8_t* sender, uint8_t out[kFinishedLength]);
