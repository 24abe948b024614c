// Records that pass the integrity check, over fuzzed plaintext, to a session in either role and
// either record format: byte 0 picks the format (bit 0), the role (bit 1), the suite (bits 2-3)
// and the state (bits 4-7: a finished session, or a handshake state entered as it stands); the
// next bytes are the key and the MAC secret, the same in both directions. The rest is records,
// each a type, a 16-bit length and its plaintext, which the engine's own record writer MACs and
// encrypts under the session's keys as the peer would; type 0xFF puts its bytes on the
// transport as they stand (a record cut short, a bad MAC). Alerts, change cipher spec,
// handshake messages and application data all reach the engine past the MAC.

#include <string>

#include "fuzz/ssl_engine/memory_session.h"
#include "pagepull/ssl/engine/record.h"

namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kSecretBytes = kMaxDigest;
constexpr size_t kHeader = 1 + kKeyBytes + kSecretBytes;
constexpr uint8_t kRawBytes = 0xFF;

const int32_t kIdleStates[] = {stateClientIdle, stateServerIdle};
// The states whose messages come under keys already in place.
const int32_t kKeyedStates[] = {stateHello3Sent,
                                stateAwaitHelloDone,
                                stateAwaitClientKeyExchange,
                                stateAwaitCertificateVerify,
                                stateAwaitFinished,
                                stateAwaitClientFinished2,
                                stateAwaitServerVerify2,
                                stateAwaitServerFinished2};

int Capture(uint32_t count, const uint8_t* data, uint32_t* sent, void* user) {
    static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), count);
    *sent = count;
    return 0;
}

// The transport the peer would send: each record written under the write keys, which start
// where the read keys do.
std::string PeerRecords(SslContext& ctx, const uint8_t* data, size_t size, bool ssl2) {
    std::string transport;
    setUserData(ctx, &transport);
    setWriteHook(ctx, Capture);
    const uint16_t version = ssl2 ? kRecordVersion2 : kRecordVersion3;
    while (size >= 3) {
        const uint8_t type = data[0];
        const size_t length = std::min<size_t>(size - 3, size_t(data[1]) << 8 | data[2]);
        const uint8_t* content = data + 3;
        if (type == kRawBytes) {
            if (flushQueue(ctx) != 0) break;
            transport.append(reinterpret_cast<const char*>(content), length);
        } else if (queueRecord(ctx, type, version, uint32_t(length), content) != 0) {
            break;
        }
        data += 3 + length;
        size -= 3 + length;
    }
    flushQueue(ctx);
    freeQueue(ctx);
    return transport;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size > 1 << 17) return 0;
    const bool ssl2 = data[0] & 1;
    const bool server = data[0] & 2;
    const CipherSuite& suite = kSuites[(data[0] >> 2) & 3];
    const int32_t stateBits = data[0] >> 4;
    FuzzInput input{nullptr, 0};
    RandomGenerator generator;
    SslContext ctx;
    InitFuzzContext(ctx, input, generator);
    setProtocolVersion(ctx, ssl2 ? protoSsl2 : protoSsl3);
    setProtocolSide(ctx, server ? sideServer : sideClient);
    const uint8_t* key = data + 1;
    bool keyed = true;
    for (CipherState* state : {&ctx.writeCurrent, &ctx.readCurrent}) {
        state->hash = suite.hash;
        state->cipher = suite.cipher;
        keyed = keyed && suite.cipher->init(ctx, key, nullptr, &state->cipherContext) == 0;
        std::memcpy(state->macSecret, key + kKeyBytes, kSecretBytes);
        state->ready = 1;
    }
    if (keyed) {
        ctx.suite = &suite;
        ctx.suiteNumber = suite.number;
        ctx.state = stateBits < 8 ? kIdleStates[server] : kKeyedStates[stateBits - 8];
        const std::string transport = PeerRecords(ctx, data + kHeader, size - kHeader, ssl2);
        input = FuzzInput{reinterpret_cast<const uint8_t*>(transport.data()), transport.size()};
        setUserData(ctx, &input);
        setWriteHook(ctx, FuzzWrite);
        ReadToEnd(ctx);
        uint32_t length = 5;
        writeData(ctx, data, &length);
    }
    releaseContext(ctx);
    return 0;
}
