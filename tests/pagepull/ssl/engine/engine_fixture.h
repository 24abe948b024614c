#pragma once

// A context wired to real hooks for the engine tests: a counting allocator that insists on
// wiped memory, a seeded generator, a fixed clock, an in-memory session cache and one end of a
// socket pair as the transport, whose other end the test plays the peer on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/engine/heap_hooks.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/handshake/app_data.h"
#include "pagepull/ssl/ssl_result.h"
#include "tests/pagepull/ssl/hex.h"
#include "tests/pagepull/ssl/seeded_random.h"

// Atomic: the handshake tests run a client and a server on two threads.
struct Allocations {
    std::atomic<long> outstanding = 0;
    std::atomic<long> unwipedFrees = 0;
    std::atomic<long> failAfter = -1;  // allocations left before they fail; -1 never
};

inline Allocations& allocations() {
    static Allocations counts;
    return counts;
}

inline int CountingAlloc(BufferRecord* record) {
    Allocations& a = allocations();
    if (a.failAfter == 0) return errNoMemory;
    if (a.failAfter > 0) --a.failAfter;
    if (int result = heapAlloc(record)) return result;
    ++a.outstanding;
    return 0;
}

inline int CountingFree(BufferRecord* record) {
    for (uint32_t i = 0; i < record->length; ++i) {
        if (record->pointer[i] != 0) {
            ++allocations().unwipedFrees;
            break;
        }
    }
    --allocations().outstanding;
    return heapFree(record);
}

inline void SetCountingHooks(SslContext& ctx) {
    setAllocHook(ctx, CountingAlloc);
    setFreeHook(ctx, CountingFree);
    setReallocHook(ctx, heapRealloc);
}

constexpr uint32_t kTestNow = 1700000000;
inline void FixedTime(uint32_t* now, void*) {
    *now = kTestNow;
}
// For certificates made at test time.
inline void ClockTime(uint32_t* now, void*) {
    *now = uint32_t(::time(nullptr));
}
inline void SameTime(uint32_t*, void*) {}

inline int GeneratorRandom(uint32_t count, uint8_t* out, RandomGenerator* generator) {
    return randomGenerate(*generator, out, count) == 0 ? 0 : errCrypto;
}

// The transport: a blocking socket; a short read or write is errIo. With oneByteAtATime each
// call moves at most one byte and reports errWouldBlock for the rest.
struct SocketEnd {
    int fd = -1;
    bool oneByteAtATime = false;
};

inline int SocketRead(uint32_t count, uint8_t* buffer, uint32_t* received, void* user) {
    SocketEnd& end = *static_cast<SocketEnd*>(user);
    *received = 0;
    while (*received < count) {
        uint32_t ask = end.oneByteAtATime ? 1 : count - *received;
        ssize_t n = ::recv(end.fd, buffer + *received, ask, 0);
        if (n <= 0) return errIo;
        *received += uint32_t(n);
        if (end.oneByteAtATime && *received < count) return errWouldBlock;
    }
    return 0;
}

inline int SocketWrite(uint32_t count, const uint8_t* data, uint32_t* sent, void* user) {
    SocketEnd& end = *static_cast<SocketEnd*>(user);
    *sent = 0;
    while (*sent < count) {
        uint32_t ask = end.oneByteAtATime ? 1 : count - *sent;
        ssize_t n = ::send(end.fd, data + *sent, ask, MSG_NOSIGNAL);
        if (n <= 0) return errIo;
        *sent += uint32_t(n);
        if (end.oneByteAtATime && *sent < count) return errWouldBlock;
    }
    return 0;
}

// Session records by peer ID.
struct MemoryCache {
    std::map<Bytes, Bytes> records;
    int deletes = 0;
};

inline int CacheAdd(uint32_t keyLength, const uint8_t* key, uint32_t length, const uint8_t* record,
                    void* cache) {
    static_cast<MemoryCache*>(cache)->records[Bytes(key, key + keyLength)] =
        Bytes(record, record + length);
    return 0;
}

inline int CacheGet(uint32_t keyLength, const uint8_t* key, ByteRange* record, void* cache) {
    auto& records = static_cast<MemoryCache*>(cache)->records;
    auto found = records.find(Bytes(key, key + keyLength));
    if (found == records.end()) return errSessionNotFound;
    *record = ByteRange{uint32_t(found->second.size()), found->second.data()};
    return 0;
}

inline int CacheDelete(uint32_t keyLength, const uint8_t* key, void* cache) {
    auto* memory = static_cast<MemoryCache*>(cache);
    ++memory->deletes;
    return memory->records.erase(Bytes(key, key + keyLength)) ? 0 : errSessionNotFound;
}

// A context on the test hooks: counting memory, the given clock, the generator, one end of the
// socket pair and the cache. The caller releases and frees it.
inline SslContext* NewTestContext(TimeHook clock, RandomGenerator& generator, SocketEnd& end,
                                  MemoryCache& cache) {
    auto* ctx = static_cast<SslContext*>(std::malloc(contextSize()));
    initContext(*ctx);
    SetCountingHooks(*ctx);
    setTimeHook(*ctx, clock);
    setConvertTimeHook(*ctx, SameTime);
    setRandomHook(*ctx, GeneratorRandom, &generator);
    setReadHook(*ctx, SocketRead);
    setWriteHook(*ctx, SocketWrite);
    setUserData(*ctx, &end);
    setCacheAddHook(*ctx, CacheAdd);
    setCacheGetHook(*ctx, CacheGet);
    setCacheDeleteHook(*ctx, CacheDelete);
    setCacheRef(*ctx, &cache);
    return ctx;
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        allocations().outstanding = 0;
        allocations().unwipedFrees = 0;
        allocations().failAfter = -1;
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        local_.fd = fds[0];
        peer_ = fds[1];
        generator_ = SeededGenerator(0x42);
        NewContext();
    }

    // A fresh client context on the same transport, generator and cache.
    void NewContext() {
        if (ctx_ != nullptr) {
            releaseContext(*ctx_);
            std::free(ctx_);
        }
        ctx_ = NewTestContext(FixedTime, generator_, local_, cache_);
        setProtocolSide(*ctx_, sideClient);
    }

    void TearDown() override {
        releaseContext(*ctx_);
        std::free(ctx_);
        ctx_ = nullptr;
        ::close(local_.fd);
        ::close(peer_);
        EXPECT_EQ(allocations().outstanding, 0);
        EXPECT_EQ(allocations().unwipedFrees, 0);
    }

    // The peer's bytes, written before the engine reads them.
    void PeerSends(const Bytes& bytes) {
        ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void PeerCloses() { ::shutdown(peer_, SHUT_WR); }

    // Everything the engine has written so far.
    Bytes PeerReceives() {
        Bytes out;
        uint8_t chunk[65536];
        ssize_t n;
        while ((n = ::recv(peer_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }

    // A finished session with the given keys (or none) in both directions.
    void MakeReady(int32_t version = protoSsl3) {
        setProtocolVersion(*ctx_, version);
        ctx_->state = ctx_->protocolSide == sideServer ? stateServerIdle : stateClientIdle;
        ctx_->readCurrent.ready = ctx_->writeCurrent.ready = 1;
    }

    void InstallKeys(CipherState& state, const CipherKind& cipher, const Bytes& key,
                     const Bytes& macSecret) {
        state.hash = &kHashMd5;
        state.cipher = &cipher;
        ASSERT_EQ(cipher.init(*ctx_, key.data(), nullptr, &state.cipherContext), 0);
        std::memcpy(state.macSecret, macSecret.data(), macSecret.size());
    }

    void SetPeerId(const std::string& id) {
        ASSERT_EQ(
            setPeerId(*ctx_, uint32_t(id.size()), reinterpret_cast<const uint8_t*>(id.data())), 0);
    }

    SslContext* ctx_ = nullptr;
    SocketEnd local_;
    int peer_ = -1;
    RandomGenerator generator_;
    MemoryCache cache_;
};

inline Bytes Record3(uint8_t type, const Bytes& body, uint16_t version = 0x0300) {
    Bytes out{type, uint8_t(version >> 8), uint8_t(version), uint8_t(body.size() >> 8),
              uint8_t(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
