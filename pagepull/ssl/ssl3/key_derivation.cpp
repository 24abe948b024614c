/*
 * Computes the SSL 3.0 secrets in two stages that share saltedBlock. The pre-master secret gives
 * the master secret, and the master secret with both randoms gives a key block that is cut into
 * MAC secrets, keys and IVs for the pending read and write states. A full handshake calls
 * deriveMasterSecret first, while a resumed one needs deriveKeys alone.
 */
#include <cstring>

#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/cipher_state.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// MD5(secret, SHA-1(letters, secret, first, second)) with i copies of the letter 64 + i.
void saltedBlock(int i, const uint8_t* secret, uint32_t secretLength, const uint8_t* first,
                 const uint8_t* second, uint8_t out[kMd5Length]) {
    uint8_t letters[16];
    // Round 1 salts with "A", round 2 with "BB", round 3 with "CCC"; the array allows for at most
    // 16 rounds.
    std::memset(letters, 64 + i, size_t(i));
    Sha1Context sha;
    sha1Init(sha);
    sha1Update(sha, letters, size_t(i));
    sha1Update(sha, secret, secretLength);
    sha1Update(sha, first, kRandomLength);
    sha1Update(sha, second, kRandomLength);
    uint8_t inner[kSha1Length];
    sha1Final(sha, inner);
    Md5Context md5;
    md5Init(md5);
    md5Update(md5, secret, secretLength);
    md5Update(md5, inner, sizeof inner);
    md5Final(md5, out);
    secureWipeObject(inner);
}

// Key-block bytes for one direction, in the order they are cut.
struct DirectionKeys {
    // These point into local arrays of deriveKeys and own nothing, so they must be used before
    // those arrays are wiped.
    const uint8_t* macSecret;
    const uint8_t* key;
    const uint8_t* iv;
};

int fillPending(SslContext& ctx, CipherState& state, const DirectionKeys& keys) {
    clearCipherState(ctx, state);
    state.hash = ctx.suite->hash;
    state.cipher = ctx.suite->cipher;
    std::memcpy(state.macSecret, keys.macSecret, state.hash->digestSize);
    if (int result = state.cipher->init(ctx, keys.key, keys.iv, &state.cipherContext)) {
        return result;
    }
    // Set last, so a cipher that refuses its key returns before the state is marked as having
    // keys.
    state.keysDerived = 1;
    return 0;
}

// Export keys and IVs: MD5 over the key-block key and the randoms, cut to size.
void exportValue(const uint8_t* secret, uint32_t secretLength, const uint8_t* first,
                 const uint8_t* second, uint8_t* out, uint32_t length) {
    Md5Context md5;
    md5Init(md5);
    if (secretLength > 0) md5Update(md5, secret, secretLength);
    md5Update(md5, first, kRandomLength);
    md5Update(md5, second, kRandomLength);
    uint8_t digest[kMd5Length];
    md5Final(md5, digest);
    // One digest is all there is, so length may be at most 16.
    std::memcpy(out, digest, length);
    secureWipeObject(digest);
}

}  // namespace

int deriveMasterSecret(SslContext& ctx) {
    const BufferRecord& pre = ctx.preMasterSecret;
    // Three blocks of 16 bytes fill the 48-byte master secret. The client random comes first here,
    // whereas deriveKeys puts the server random first.
    for (int i = 1; i <= 3; ++i) {
        saltedBlock(i, pre.pointer, pre.length, ctx.clientRandom, ctx.serverRandom,
                    ctx.masterSecret + 16 * (i - 1));
    }
    freeBuffer(ctx, ctx.preMasterSecret);
    return 0;
}

int deriveKeys(SslContext& ctx) {
    const CipherSuite& suite = *ctx.suite;
    uint32_t macSize = suite.hash->digestSize, secretSize = suite.cipher->secretKeySize;
    uint32_t ivSize = suite.exportable ? 0 : suite.cipher->ivSize;
    uint32_t blockLength = 2 * (macSize + secretSize + ivSize);
    // Whole 16-byte blocks are written, so the last may overshoot: a 20-byte MAC secret and a
    // 16-byte key without IV need 72 bytes, and five rounds write 80. The extra kMd5Length takes
    // up the excess.
    uint8_t block[2 * (kMaxDigest + 16 + 16) + kMd5Length];
    for (uint32_t i = 1, done = 0; done < blockLength; ++i, done += kMd5Length) {
        saltedBlock(int(i), ctx.masterSecret, kMasterSecretLength, ctx.serverRandom,
                    ctx.clientRandom, block + done);
    }
    const uint8_t* p = block;
    DirectionKeys client{}, server{};
    client.macSecret = p, p += macSize;
    server.macSecret = p, p += macSize;
    client.key = p, p += secretSize;
    server.key = p, p += secretSize;
    client.iv = p, p += ivSize;
    server.iv = p;
    uint8_t finalKeys[2][16], ivs[2][16];
    if (suite.exportable) {
        uint32_t keySize = suite.cipher->keySize, ivLength = suite.cipher->ivSize;
        exportValue(client.key, secretSize, ctx.clientRandom, ctx.serverRandom, finalKeys[0],
                    keySize);
        exportValue(server.key, secretSize, ctx.serverRandom, ctx.clientRandom, finalKeys[1],
                    keySize);
        if (ivLength > 0) {
            // The IVs depend on the randoms alone, so only the swapped order makes the two
            // directions differ.
            exportValue(nullptr, 0, ctx.clientRandom, ctx.serverRandom, ivs[0], ivLength);
            exportValue(nullptr, 0, ctx.serverRandom, ctx.clientRandom, ivs[1], ivLength);
        }
        client.key = finalKeys[0], server.key = finalKeys[1];
        client.iv = ivs[0], server.iv = ivs[1];
    }
    bool isClient = ctx.protocolSide == sideClient;
    int result = fillPending(ctx, ctx.writePending, isClient ? client : server);
    if (result == 0) result = fillPending(ctx, ctx.readPending, isClient ? server : client);
    // Wiped only after both states are filled, and also when filling failed.
    secureWipeObject(block);
    secureWipeObject(finalKeys);
    secureWipeObject(ivs);
    return result;
}
