/*
 * Prepares, configures and tears down an SslContext. initContext comes first, and the memory hooks
 * must be installed before setPeerId, addOwnCertificate or addCaName, which allocate through them.
 * Most other setters just store a value or a borrowed pointer. releaseContext frees through the
 * same hooks, so they must still work at that point.
 */
#include <cstring>

#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/cipher_state.h"
#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/x509/chain.h"

size_t contextSize() {
    return sizeof(SslContext);
}

void initContext(SslContext& ctx) {
    // Overwrites every field without freeing anything, so a context already in use must go through
    // releaseContext first.
    ctx = SslContext{};
    for (CipherState* state :
         {&ctx.readCurrent, &ctx.writeCurrent, &ctx.readPending, &ctx.writePending}) {
        // All four states get the null kinds, so their function pointers can be called before any
        // keys exist.
        state->hash = &kHashNull;
        state->cipher = &kCipherNull;
    }
    ctx.suite = &kSuiteNone;
    ctx.suiteNumber = kSuiteNone.number;
}

void setAllocHook(SslContext& ctx, AllocHook hook) {
    ctx.allocHook = hook;
}
void setFreeHook(SslContext& ctx, FreeHook hook) {
    ctx.freeHook = hook;
}
void setReallocHook(SslContext& ctx, ReallocHook hook) {
    ctx.reallocHook = hook;
}
void setTimeHook(SslContext& ctx, TimeHook hook) {
    ctx.timeHook = hook;
}
void setConvertTimeHook(SslContext& ctx, ConvertTimeHook hook) {
    ctx.convertTimeHook = hook;
}
void setRandomHook(SslContext& ctx, RandomHook hook, RandomGenerator* generator) {
    ctx.randomHook = hook;
    ctx.randomGenerator = generator;
}
void setReadHook(SslContext& ctx, ReadHook hook) {
    ctx.readHook = hook;
}
void setWriteHook(SslContext& ctx, WriteHook hook) {
    ctx.writeHook = hook;
}
void setCacheAddHook(SslContext& ctx, CacheAddHook hook) {
    ctx.cacheAddHook = hook;
}
void setCacheGetHook(SslContext& ctx, CacheGetHook hook) {
    ctx.cacheGetHook = hook;
}
void setCacheDeleteHook(SslContext& ctx, CacheDeleteHook hook) {
    ctx.cacheDeleteHook = hook;
}
void setCertCheckHook(SslContext& ctx, CertCheckHook hook, void* ref) {
    ctx.certCheckHook = hook;
    ctx.certCheckRef = ref;
}

void setProtocolSide(SslContext& ctx, int32_t side) {
    ctx.protocolSide = side;
    ctx.state = stateNotStarted;
    // Replaces any mask set earlier.
    ctx.disabledSuites = side == sideClient ? kClientRefusedSuites : 0;
}
void setProtocolVersion(SslContext& ctx, int32_t version) {
    ctx.protocolVersion = version;
}
int setPeerId(SslContext& ctx, uint32_t length, const uint8_t* bytes) {
    // The old id goes first, so a zero length simply clears it and a failed copy does not bring it
    // back. `bytes` must not point into the old id.
    freeBuffer(ctx, ctx.peerId);
    if (length == 0) return 0;
    return copyToBuffer(ctx, ctx.peerId, bytes, length);
}
void setCacheRef(SslContext& ctx, void* cache) {
    ctx.cacheRef = cache;
}
void setUserData(SslContext& ctx, void* userData) {
    ctx.userData = userData;
}
void setOwnKey(SslContext& ctx, const RsaPrivateKey* key) {
    ctx.ownKey = key;
}
void setExportKey(SslContext& ctx, const RsaPrivateKey* key) {
    ctx.exportKey = key;
}

int addOwnCertificate(SslContext& ctx, uint32_t length, const uint8_t* der, bool prepend,
                      bool verifyNow) {
    // The certificate is in the chain before the check runs and stays there if the check fails. A
    // caller adding several can ask for the check with the last one only.
    if (int result = appendCertificate(ctx, &ctx.ownChain, der, length, prepend)) return result;
    if (!verifyNow) return 0;
    return verifyChain(ctx.ownChain, ChainClock{ctx.timeHook, ctx.convertTimeHook, ctx.userData});
}

int addCaName(SslContext& ctx, uint32_t length, const uint8_t* der) {
    NameNode* node;
    if (int result = allocObject(ctx, &node)) return result;
    if (int result = copyToBuffer(ctx, node->der, der, length)) {
        // The node is not linked into the list yet, so nothing else refers to it.
        freeObject(ctx, node);
        return result;
    }
    // Names go in at the front: adding A and then B leaves the list as B, A.
    node->next = ctx.caNames;
    ctx.caNames = node;
    return 0;
}

void setDhParams(SslContext& ctx, uint8_t* prime, uint32_t primeLength, uint8_t* generator,
                 uint32_t generatorLength) {
    ctx.dhParams = DhParams{prime, primeLength, generator, generatorLength};
}

void setRequestClientCert(SslContext& ctx, bool request) {
    ctx.requestClientCert = request;
}

void setDisabledSuites(SslContext& ctx, uint8_t mask) {
    // Replaces the whole mask rather than adding to it, so 0 turns every row back on.
    ctx.disabledSuites = mask;
}

void releaseContext(SslContext& ctx) {
    freeChain(ctx, &ctx.ownChain);
    freeChain(ctx, &ctx.peerChain);
    while (NameNode* node = ctx.caNames) {
        // The link is read before the node holding it is freed.
        ctx.caNames = node->next;
        freeBuffer(ctx, node->der);
        freeObject(ctx, node);
    }
    freeQueue(ctx);
    // A buffer field added to the context must be listed here too, or its block leaks once the
    // wipe below erases the pointer.
    for (BufferRecord* record :
         {&ctx.peerId, &ctx.dhPrime, &ctx.dhGenerator, &ctx.dhPeerPublic, &ctx.dhOwnPublic,
          &ctx.dhOwnPrivate, &ctx.preMasterSecret, &ctx.cachedSession, &ctx.carryOver,
          &ctx.receiveBuffer, &ctx.appData}) {
        freeBuffer(ctx, *record);
    }
    for (CipherState* state :
         {&ctx.readCurrent, &ctx.writeCurrent, &ctx.readPending, &ctx.writePending}) {
        clearCipherState(ctx, *state);
    }
    // Has to come last, because the frees above use the hooks stored in the context. Afterwards
    // the context needs initContext before it can be used again.
    secureWipeObject(ctx);
}
