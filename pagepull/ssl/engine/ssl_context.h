#pragma once

#include <cstdint>

#include "pagepull/ssl/byte_range.h"
#include "pagepull/ssl/crypto/dh.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/random.h"
#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/engine/cipher_suites.h"
#include "pagepull/ssl/x509/chain.h"

// Hooks. Memory: alloc fills record.pointer with record.length bytes, free releases and nulls
// it, realloc resizes to newLength and updates the pointer only. The transport hooks move
// exactly count bytes and return 0, or a failure with *done holding the bytes moved so far.
using AllocHook = int (*)(BufferRecord* record);
using FreeHook = int (*)(BufferRecord* record);
using ReallocHook = int (*)(BufferRecord* record, uint32_t newLength);
using TimeHook = void (*)(uint32_t* now, void* ref);
using ConvertTimeHook = void (*)(uint32_t* time, void* ref);
using RandomHook = int (*)(uint32_t count, uint8_t* out, RandomGenerator* generator);
using ReadHook = int (*)(uint32_t count, uint8_t* buffer, uint32_t* received, void* userData);
using WriteHook = int (*)(uint32_t count, const uint8_t* data, uint32_t* sent, void* userData);
using CacheAddHook = int (*)(uint32_t keyLength, const uint8_t* key, uint32_t recordLength,
                             const uint8_t* record, void* cache);
// *record points into the cache's own storage and stays valid until the next cache call.
using CacheGetHook = int (*)(uint32_t keyLength, const uint8_t* key, ByteRange* record,
                             void* cache);
using CacheDeleteHook = int (*)(uint32_t keyLength, const uint8_t* key, void* cache);
using CertCheckHook = int (*)(uint32_t count, const ByteRange* certificates, void* ref);

// Protocol version settings; after a server answer the field holds 2 or 768.
enum ProtocolVersion : int32_t {
    protoAny = 0,
    protoSsl2 = 2,
    protoSsl3Hello2 = 100,
    protoSsl3Strict = 101,
    protoSsl3 = 0x0300,
};

enum ProtocolSide : int32_t { sideServer = 1, sideClient = 2 };

// Handshake states; which messages each one accepts is in state_table.cpp.
enum HandshakeState : int32_t {
    stateNotStarted = 0,
    stateClosed = 1,
    stateFailed = 2,
    stateServerIdle = 3,
    stateClientIdle = 4,
    stateHello3Sent = 5,
    stateHello2CompatSent = 6,
    stateAwaitServerKeyExchange = 7,
    stateAwaitServerCertificate = 8,
    stateAwaitHelloDone = 9,
    stateAwaitClientCertificate = 10,
    stateAwaitClientKeyExchange = 11,
    stateAwaitCertificateVerify = 12,
    stateAwaitFinished = 13,
    stateAwaitClientMasterKey2 = 14,
    stateAwaitClientFinished2 = 15,
    stateHello2Sent = 16,
    stateAwaitServerVerify2 = 17,
    stateAwaitServerFinished2 = 18,
};

struct CipherState {
    const HashKind* hash;
    const CipherKind* cipher;
    BufferRecord cipherContext;
    uint32_t sequenceHigh;
    uint32_t sequenceLow;
    uint8_t ready;        // finished: application data may use this state
    uint8_t keysDerived;  // pending state filled by key derivation
    uint8_t macSecret[kMaxDigest];
};

// One outgoing record, header and body, with the bytes the transport has taken so far.
struct QueuedRecord {
    QueuedRecord* next;
    BufferRecord bytes;
    uint32_t written;
};

// A DER distinguished name of the CA name list.
struct NameNode {
    NameNode* next;
    BufferRecord der;
};

constexpr uint32_t kReceiveBufferInitial = 4096;
constexpr uint32_t kMasterSecretLength = 48;
constexpr uint32_t kRandomLength = 32;
constexpr uint32_t kMaxSessionId = 32;

struct SslContext {
    // Hooks.
    AllocHook allocHook;
    FreeHook freeHook;
    ReallocHook reallocHook;
    TimeHook timeHook;
    ConvertTimeHook convertTimeHook;
    RandomHook randomHook;
    RandomGenerator* randomGenerator;
    ReadHook readHook;
    WriteHook writeHook;
    void* userData;
    CacheAddHook cacheAddHook;
    CacheGetHook cacheGetHook;
    CacheDeleteHook cacheDeleteHook;
    void* cacheRef;
    CertCheckHook certCheckHook;
    void* certCheckRef;

    // Settings.
    int32_t protocolVersion;
    int32_t protocolSide;
    ChainNode* ownChain;  // root first
    const RsaPrivateKey* ownKey;
    const RsaPrivateKey* exportKey;
    DhParams dhParams;  // the caller's bytes
    NameNode* caNames;
    uint8_t requestClientCert;
    BufferRecord peerId;
    uint8_t disabledSuites;  // bit i set: row i of kSuites is neither offered nor chosen

    // Negotiated values.
    uint8_t sessionId[kMaxSessionId];
    uint32_t sessionIdLength;
    ChainNode* peerChain;  // root first
    RsaPublicKey peerKey;
    BufferRecord dhPrime;
    BufferRecord dhGenerator;
    BufferRecord dhPeerPublic;
    BufferRecord dhOwnPublic;
    BufferRecord dhOwnPrivate;
    uint8_t clientRandom[kRandomLength];
    uint8_t serverRandom[kRandomLength];
    BufferRecord preMasterSecret;
    uint8_t masterSecret[kMasterSecretLength];
    uint16_t suiteNumber;
    const CipherSuite* suite;
    BufferRecord cachedSession;

    // Cipher states.
    CipherState readCurrent;
    CipherState writeCurrent;
    CipherState readPending;
    CipherState writePending;

    // Handshake bookkeeping.
    int32_t state;
    uint8_t certRequested;
    uint8_t certSent;
    uint8_t expectCertVerify;
    uint8_t rsaCertAcceptable;
    uint8_t resumed;               // this handshake restored the cached session
    uint8_t helloRequestAnswered;  // a connection answers one HelloRequest
    uint32_t ssl2ChallengeLength;
    uint32_t ssl2ConnectionIdLength;
    uint8_t ssl2SessionIdHit;
    uint8_t ssl2RefuseRollback;  // a server that speaks SSL 3.0 too took an SSL 2.0 hello

    // Running hashes over the handshake messages, and an incomplete message carried over.
    Sha1Context handshakeSha1;
    Md5Context handshakeMd5;
    BufferRecord carryOver;

    // Record buffers.
    BufferRecord receiveBuffer;
    uint32_t receiveCount;
    uint32_t emptyRecords;   // received in a row
    uint32_t warningAlerts;  // taken in a row
    QueuedRecord* queueHead;
    QueuedRecord* queueTail;
    BufferRecord appData;
    uint32_t appOffset;
};

// Negotiated or selected: 2 once SSL 2.0 is in use.
inline bool usesSsl2(const SslContext& ctx) {
    return ctx.protocolVersion == protoSsl2;
}
