// Sealing and opening 16 KB SSL 3.0 records under RC4-128 with MD5, beside the RC4 and MD5
// work itself over the same bytes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/rc4.h"
#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/engine/heap_hooks.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// Measures SSL 3.0 record processing without a network or a handshake. Keyed puts hash, cipher,
// key and MAC secret straight into both directions of a context, so records sealed by one context
// can be opened by another. Sealed bytes travel through a Pipe in memory, which the I/O hooks
// reach as user data. The benchmarks all report content bytes alone, so the two record rates can
// be set directly against that of the bare RC4 and MD5 work.
constexpr uint32_t kContent = 16384;
// Header, content and MD5 MAC: 5 + 16384 + 16 = 16405 bytes. RC4 is a stream cipher and needs no
// padding.
constexpr uint32_t kWire = 5 + kContent + 16;
constexpr int kBatch = 64;
const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The transport: writes append to `wire`, reads take from it at `offset`.
struct Pipe {
    std::vector<uint8_t> wire;
    size_t offset = 0;
};
int Write(uint32_t count, const uint8_t* data, uint32_t* sent, void* user) {
    auto& pipe = *static_cast<Pipe*>(user);
    pipe.wire.insert(pipe.wire.end(), data, data + count);
    *sent = count;
    return 0;
}
int Read(uint32_t count, uint8_t* buffer, uint32_t* received, void* user) {
    auto& pipe = *static_cast<Pipe*>(user);
    // Copies exactly `count` bytes, so the caller must not read past what was sealed.
    // OpenRecord16K keeps to this by opening as many records as it sealed.
    std::memcpy(buffer, pipe.wire.data() + pipe.offset, count);
    pipe.offset += count;
    *received = count;
    return 0;
}

// The context keeps the address of `pipe`, which must therefore outlive its use.
void Keyed(SslContext& ctx, Pipe& pipe) {
    initContext(ctx);
    setHeapHooks(ctx);
    setReadHook(ctx, Read);
    setWriteHook(ctx, Write);
    setUserData(ctx, &pipe);
    setProtocolVersion(ctx, protoSsl3);
    // Each direction has its own cipher context, because the RC4 state advances with the bytes it
    // handles; sealing and opening must each follow their own keystream.
    for (CipherState* state : {&ctx.readCurrent, &ctx.writeCurrent}) {
        state->hash = &kHashMd5;
        state->cipher = &kCipherRc4_128;
        kCipherRc4_128.init(ctx, kKey, nullptr, &state->cipherContext);
        std::memcpy(state->macSecret, kKey, 16);
    }
}

void SealRecord16K(benchmark::State& state) {
    std::vector<uint8_t> content(kContent, 0x61);
    Pipe pipe;
    // Room for one sealed record. Clearing the vector keeps its capacity, so the timed loop does
    // not reallocate it.
    pipe.wire.reserve(kWire);
    SslContext ctx;
    Keyed(ctx, pipe);
    for (auto _ : state) {
        queueRecord(ctx, contentApplicationData, 0x0300, kContent, content.data());
        flushQueue(ctx);
        pipe.wire.clear();
    }
    releaseContext(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * kContent);
}
BENCHMARK(SealRecord16K);

// Records sealed a batch at a time off the clock, then opened on it.
void OpenRecord16K(benchmark::State& state) {
    std::vector<uint8_t> content(kContent, 0x62);
    Pipe pipe;
    SslContext sealer, opener;
    Keyed(sealer, pipe);
    Keyed(opener, pipe);
    int left = 0;
    for (auto _ : state) {
        // Pausing the clock has a cost of its own, so it is done once per 64 records and not for
        // each one.
        if (left == 0) {
            state.PauseTiming();
            // The previous batch has been read to its end here, so nothing unread is lost. The
            // contexts are not reset: their cipher states run on across batches, so records must
            // be opened in the order they were sealed, with none left out.
            pipe.wire.clear();
            pipe.offset = 0;
            for (int i = 0; i < kBatch; ++i) {
                queueRecord(sealer, contentApplicationData, 0x0300, kContent, content.data());
            }
            flushQueue(sealer);
            left = kBatch;
            state.ResumeTiming();
        }
        ReceivedRecord record;
        readRecord(opener, &record);
        benchmark::DoNotOptimize(record.content.pointer);
        // The caller owns the content it receives; without this the loop would leak a record's
        // content per iteration.
        heapFree(&record.content);
        --left;
    }
    releaseContext(sealer);
    releaseContext(opener);
    state.SetBytesProcessed(int64_t(state.iterations()) * kContent);
}
BENCHMARK(OpenRecord16K);

// What a record must do at least: RC4 over content and MAC, MD5 over the content.
void Rc4AndMd5Over16K(benchmark::State& state) {
    // The 16 spare bytes take the place of the MAC: RC4 covers 16400 bytes, MD5 and the reported
    // rate 16384.
    std::vector<uint8_t> content(kContent + 16, 0x63);
    Rc4State rc4;
    rc4SetKey(kKey, sizeof kKey, rc4);
    uint8_t digest[kMd5Length];
    for (auto _ : state) {
        md5(content.data(), kContent, digest);
        rc4Crypt(content.data(), kContent + 16, rc4);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kContent);
}
BENCHMARK(Rc4AndMd5Over16K);

}  // namespace

BENCHMARK_MAIN();
