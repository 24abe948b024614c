/*
 * Makes, sends and checks the SSL 3.0 Finished messages that end a handshake. Both directions go
 * through computeFinished, which hashes the messages so far, the sender's role and the master
 * secret; the role bytes keep one side's Finished from passing as the other's. Whoever finishes
 * second also covers the first Finished, so the order of sending, hashing and checking matters.
 */
#include <cstring>

#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/change_cipher_spec.h"
#include "pagepull/ssl/engine/record_mac.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

constexpr uint8_t kClientSender[4] = {0x43, 0x4C, 0x4E, 0x54};
constexpr uint8_t kServerSender[4] = {0x53, 0x52, 0x56, 0x52};

// A server checking the peer's message passes own as false and gets kClientSender.
const uint8_t* senderOf(const SslContext& ctx, bool own) {
    bool client = (ctx.protocolSide == sideClient) == own;
    return client ? kClientSender : kServerSender;
}

}  // namespace

void computeFinished(const SslContext& ctx, const uint8_t* sender, uint8_t out[kFinishedLength]) {
    uint8_t pad1[48], pad2[48], inner[kSha1Length];
    std::memset(pad1, 0x36, sizeof pad1);
    std::memset(pad2, 0x5C, sizeof pad2);
    // Works on copies, so the running handshake hashes can take in further messages.
    Md5Context md5 = ctx.handshakeMd5;
    if (sender != nullptr) md5Update(md5, sender, 4);
    md5Update(md5, ctx.masterSecret, kMasterSecretLength);
    md5Update(md5, pad1, 48);
    md5Final(md5, inner);
    md5Init(md5);
    md5Update(md5, ctx.masterSecret, kMasterSecretLength);
    md5Update(md5, pad2, 48);
    md5Update(md5, inner, kMd5Length);
    md5Final(md5, out);

    Sha1Context sha = ctx.handshakeSha1;
    if (sender != nullptr) sha1Update(sha, sender, 4);
    sha1Update(sha, ctx.masterSecret, kMasterSecretLength);
    // SSL 3.0 pads SHA-1 with 40 bytes, where MD5 takes all 48.
    sha1Update(sha, pad1, 40);
    sha1Final(sha, inner);
    sha1Init(sha);
    sha1Update(sha, ctx.masterSecret, kMasterSecretLength);
    sha1Update(sha, pad2, 40);
    sha1Update(sha, inner, kSha1Length);
    sha1Final(sha, out + kMd5Length);
    secureWipeObject(inner);
}

int sendFinished3(SslContext& ctx) {
    uint8_t body[kFinishedLength];
    // Computed before sending, since a Finished does not cover itself.
    computeFinished(ctx, senderOf(ctx, true), body);
    int result = sendHandshakeMessage(ctx, hsFinished, body, sizeof body);
    if (result == 0) ctx.writeCurrent.ready = 1;
    return result;
}

int parseFinished3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    // Keys still pending: the peer skipped its change cipher spec.
    if (ctx.readPending.keysDerived) return failWithAlert(ctx, alertUnexpectedMessage, errProtocol);
    if (length != kFinishedLength) return errProtocol;
    uint8_t expected[kFinishedLength];
    // Matches only while the running hashes do not yet include the message being checked.
    computeFinished(ctx, senderOf(ctx, false), expected);
    return digestsEqual(expected, body, kFinishedLength) ? 0 : errProtocol;
}

int finishHandshake3(SslContext& ctx) {
    ctx.readCurrent.ready = 1;
    // Pending write keys mean this side still owes its ChangeCipherSpec and Finished, as a server
    // does in a full handshake and a client in a resumed one. After a full handshake the client
    // has already sent both in sendClientFlight3.
    if (ctx.writePending.keysDerived) {
        if (int result = sendChangeCipherSpec(ctx)) return result;
        if (int result = sendFinished3(ctx)) return result;
    }
    storeSession(ctx);  // a session the cache cannot keep is still a good session
    return 0;
}
