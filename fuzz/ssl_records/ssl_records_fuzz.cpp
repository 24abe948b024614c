// Records under keys from the input: byte 0 picks the setting and the suite, the next 32 bytes
// are the read key and MAC secret, the rest arrives on the transport of a finished session.

#include "fuzz/ssl_engine/memory_session.h"

namespace {

const int32_t kSettings[] = {protoSsl2, protoSsl3};
constexpr size_t kKeyBytes = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kKeyBytes || size > 1 << 17) return 0;
    FuzzInput input{data + 1 + kKeyBytes, size - 1 - kKeyBytes};
    RandomGenerator generator;
    SslContext ctx;
    InitFuzzContext(ctx, input, generator);
    setProtocolVersion(ctx, kSettings[data[0] & 1]);
    setProtocolSide(ctx, sideClient);
    const CipherSuite& suite = kSuites[(data[0] >> 1) % std::size(kSuites)];
    const uint8_t* key = data + 1;
    for (CipherState* state : {&ctx.readCurrent, &ctx.writeCurrent}) {
        state->hash = suite.hash;
        state->cipher = suite.cipher;
        if (suite.cipher->init(ctx, key, nullptr, &state->cipherContext) != 0) break;
        std::memcpy(state->macSecret, key + 16, suite.hash->digestSize);
        state->ready = 1;
    }
    ctx.suite = &suite;
    ctx.suiteNumber = suite.number;
    ctx.state = stateClientIdle;
    ReadToEnd(ctx);
    uint32_t length = 5;
    writeData(ctx, data, &length);
    releaseContext(ctx);
    return 0;
}
