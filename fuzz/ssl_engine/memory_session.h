/*
 * Sets up an SSL context that runs without network, clock or real randomness, so that an input
 * gives the same run each time. InitFuzzContext installs the hooks; the caller then picks protocol
 * and side, runs the handshake and may drain the session with ReadToEnd. The context keeps
 * pointers to the input and the generator, so both must outlive it.
 */
#pragma once

// A context whose transport is the fuzzer's input: reads take the next bytes and fail at the
// end, writes are dropped. Memory comes from the heap hooks.

#include <cstring>

#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/engine/heap_hooks.h"
#include "pagepull/ssl/handshake/app_data.h"
#include "pagepull/ssl/ssl_result.h"

struct FuzzInput {
    const uint8_t* data;
    size_t size;
};

inline void FuzzTime(uint32_t* now, void*) {
    *now = 1700000000;
}
inline void FuzzSameTime(uint32_t*, void*) {}
inline int FuzzRandom(uint32_t count, uint8_t* out, RandomGenerator* generator) {
    return randomGenerate(*generator, out, count) == 0 ? 0 : errCrypto;
}
inline int FuzzRead(uint32_t count, uint8_t* buffer, uint32_t* received, void* user) {
    FuzzInput& input = *static_cast<FuzzInput*>(user);
    // With 3 bytes left and 5 asked for, 3 are copied and counted in received, and the call still
    // fails with errIo.
    uint32_t take = input.size < count ? uint32_t(input.size) : count;
    std::memcpy(buffer, input.data, take);
    input.data += take;
    input.size -= take;
    *received = take;
    return take == count ? 0 : errIo;
}
inline int FuzzWrite(uint32_t count, const uint8_t*, uint32_t* sent, void*) {
    *sent = count;
    return 0;
}
// Accepts whatever chain it is given, so the handshake goes on past this hook.
inline int FuzzCertCheck(uint32_t, const ByteRange*, void*) {
    return 0;
}

inline void InitFuzzContext(SslContext& ctx, FuzzInput& input, RandomGenerator& generator) {
    initContext(ctx);
    setHeapHooks(ctx);
    setTimeHook(ctx, FuzzTime);
    setConvertTimeHook(ctx, FuzzSameTime);
    randomInit(generator);
    uint8_t seed[kRandomSeedBytes] = {};
    randomUpdate(generator, seed, sizeof seed);
    setRandomHook(ctx, FuzzRandom, &generator);
    setReadHook(ctx, FuzzRead);
    setWriteHook(ctx, FuzzWrite);
    setUserData(ctx, &input);
    setCertCheckHook(ctx, FuzzCertCheck, nullptr);
}

// Reads application data until the session ends.
inline void ReadToEnd(SslContext& ctx) {
    uint8_t buffer[4096];
    for (;;) {
        // Set again each round, because readData takes the length by pointer and may change it.
        uint32_t length = sizeof buffer;
        if (readData(ctx, buffer, &length) != 0) return;
    }
}
