#pragma once

#include <cstdint>
#include <string>

#include "pagepull/ssl/x509/chain.h"

struct SslContext;

// A MAC hash: sizes and operations over a context of contextSize bytes.
struct HashKind {
    uint32_t contextSize;
    uint32_t digestSize;
    uint32_t padLength;
    void (*init)(void* context);
    void (*update)(void* context, uint32_t length, const uint8_t* bytes);
    void (*final)(void* context, uint8_t* digest);
    // Both contexts must be contextSize bytes long, else errProtocol.
    int (*copy)(const void* source, uint32_t sourceSize, void* target, uint32_t targetSize);
};

// A record cipher. init allocates the cipher context through the context's memory hooks;
// encrypt and decrypt may work in place.
struct CipherKind {
    uint8_t keySize;
    uint8_t secretKeySize;
    uint8_t ivSize;
    uint8_t blockSize;
    int (*init)(SslContext& ctx, const uint8_t* key, const uint8_t* iv, BufferRecord* cipher);
    void (*encrypt)(BufferRecord& cipher, uint32_t length, const uint8_t* source, uint8_t* target);
    void (*decrypt)(BufferRecord& cipher, uint32_t length, const uint8_t* source, uint8_t* target);
    void (*free)(SslContext& ctx, BufferRecord* cipher);
};

// Key-exchange kinds. Only none, RSA, RSA export and anonymous Diffie-Hellman have suites; the
// state machine still sorts the other numbers (see kxExpectsServerKeyExchange).
enum KeyExchangeKind : uint8_t {
    kxNone = 0,
    kxRsa = 1,
    kxRsaExport = 2,
    kxDhAnon = 11,
    kxLastKnown = 13,
};

struct CipherSuite {
    uint16_t number;
    bool exportable;
    uint8_t keyExchange;
    const HashKind* hash;
    const CipherKind* cipher;
    const char* name;  // as OpenSSL's tools name it
};

extern const HashKind kHashNull;
extern const HashKind kHashMd5;
extern const HashKind kHashSha1;
extern const CipherKind kCipherNull;
extern const CipherKind kCipherRc4_128;
extern const CipherKind kCipherRc4_40;

// The suites in the order the client offers them, strongest first; kSuiteNone is a fresh
// context's suite.
extern const CipherSuite kSuites[4];
extern const CipherSuite kSuiteNone;

// Exact match on the number; null when the suite is not in the table.
const CipherSuite* findSuite(uint16_t number);

// The rows a client leaves out unless told otherwise: NULL-MD5 encrypts nothing and anonymous
// Diffie-Hellman proves nothing about the server.
constexpr uint8_t kClientRefusedSuites = 0x0C;

// Whether row i of kSuites may be offered and chosen under the mask of disabled rows.
inline bool suiteEnabled(uint8_t disabledSuites, const CipherSuite& suite) {
    return !(disabledSuites >> (&suite - kSuites) & 1);
}

// "RC4-MD5, EXP-RC4-MD5": the names of the suites the mask leaves in, in table order.
std::string enabledSuiteNames(uint8_t disabledSuites);

// Largest hash context and digest among the kinds, for stack buffers.
constexpr uint32_t kMaxHashContext = 160;
constexpr uint32_t kMaxDigest = 20;

// Whether the server sends a certificate, and whether a ServerKeyExchange follows it.
bool kxHasServerCertificate(uint8_t kind);
bool kxExpectsServerKeyExchange(uint8_t kind);
