/*
 * Owns the context and the descriptor of one handshake end and moves test data through them. The
 * constructor sets clock, random seed, session cache, peer id, protocol and side, all before a
 * test calls runHandshake. While the handshake runs, the certificate hook notes its calls in
 * checks. WriteAll and ReadExactly then carry bytes over the same context, and the destructor
 * gives back context and descriptor.
 */
#pragma once

// One side of an SSL 3.0 connection for the handshake tests: a context on a socket, wired to
// the test hooks; a server side gets the shared keys, chain and Diffie-Hellman group.

#include "tests/pagepull/ssl/engine/engine_fixture.h"
#include "tests/pagepull/ssl/pki.h"

struct CertChecks {
    int calls = 0;
    uint32_t lastCount = 0;
    int answer = 0;
};

inline int RecordingCheck(uint32_t count, const ByteRange*, void* ref) {
    auto& checks = *static_cast<CertChecks*>(ref);
    ++checks.calls;
    checks.lastCount = count;
    return checks.answer;
}

// One side of a connection, wired to the test hooks.
struct Endpoint {
    SslContext* ctx;
    SocketEnd end;
    RandomGenerator generator;
    CertChecks checks;

    Endpoint(int32_t side, int fd, MemoryCache& cache, const std::string& peerId, uint8_t seed) {
        end.fd = fd;
        generator = SeededGenerator(seed);
        ctx = NewTestContext(ClockTime, generator, end, cache);
        // The context keeps the address of checks, so an Endpoint has to stay where it was built
        // for as long as its context lives.
        setCertCheckHook(*ctx, RecordingCheck, &checks);
        setPeerId(*ctx, uint32_t(peerId.size()), reinterpret_cast<const uint8_t*>(peerId.data()));
        setProtocolVersion(*ctx, protoSsl3);
        setProtocolSide(*ctx, side);
        if (side == sideServer) {
            Pki& pki = SharedPki();
            setOwnKey(*ctx, &pki.leafKey.privateKey);
            setExportKey(*ctx, &pki.exportKey.privateKey);
            for (const Bytes* der : {&pki.rootDer, &pki.leafDer}) {
                EXPECT_EQ(addOwnCertificate(*ctx, uint32_t(der->size()), der->data(), false, false),
                          0);
            }
            setDhParams(*ctx, pki.dhPrime.data(), uint32_t(pki.dhPrime.size()),
                        pki.dhGenerator.data(), uint32_t(pki.dhGenerator.size()));
        }
    }
    ~Endpoint() {
        releaseContext(*ctx);
        std::free(ctx);
        ::close(end.fd);
    }
};

inline Bytes Payload(size_t size, uint8_t salt) {
    Bytes data(size);
    // i * 131 repeats every 256 bytes, and i >> 9 shifts the pattern every 512: with salt 1, byte
    // 0 is 1 and byte 512 is 2, so a displaced block shows.
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 131 + salt + (i >> 9));
    return data;
}

inline int WriteAll(SslContext& ctx, const Bytes& data) {
    uint32_t length = uint32_t(data.size());
    return writeData(ctx, data.data(), &length);
}

inline int ReadExactly(SslContext& ctx, size_t size, Bytes* out) {
    out->assign(size, 0);
    uint32_t length = uint32_t(size);
    int result = readData(ctx, out->data(), &length);
    // readData leaves the number of bytes received in length, so out keeps a partial read even
    // when the result is an error.
    out->resize(length);
    return result;
}
