// Arbitrary transport bytes to a context in every protocol setting, either role, and every
// handshake state that needs no keys: byte 0 picks the setting, byte 1 the role (bit 7), the
// state (bits 0-4), whether the context has credentials (bit 5: a server its chain, RSA key,
// export key and Diffie-Hellman group, so that every server flight runs; a client its
// certificate and key for a server that asks) and whether a server asks for a client
// certificate (bit 6).

#include "fuzz/ssl_engine/fuzz_credentials.h"
#include "fuzz/ssl_engine/memory_session.h"

namespace {

const int32_t kSettings[] = {protoAny, protoSsl2, protoSsl3Hello2, protoSsl3Strict, protoSsl3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 17) return 0;
    FuzzInput input{data + 2, size - 2};
    RandomGenerator generator;
    SslContext ctx;
    InitFuzzContext(ctx, input, generator);
    setProtocolVersion(ctx, kSettings[data[0] % std::size(kSettings)]);
    const bool server = data[1] & 0x80;
    setProtocolSide(ctx, server ? sideServer : sideClient);
    if (data[1] & 0x20) GiveCredentials(ctx, server);
    if (server && (data[1] & 0x40)) AskForClientCertificate(ctx);
    int32_t state = data[1] & 0x1F;
    // 1 and 2 only answer their codes; the rest are entered as they stand.
    if (state <= stateAwaitServerFinished2) ctx.state = state;
    runHandshake(ctx);
    ReadToEnd(ctx);
    releaseContext(ctx);
    return 0;
}
