// Whole handshakes between two contexts of the engine in memory, one of them the peer whose
// bytes the input changes in flight: every flight of both roles in SSL 3.0 and SSL 2.0 runs
// with real keys (the server's chain, RSA key, export key and Diffie-Hellman group; a client
// certificate when asked for one), and a change anywhere in a message, a MAC or a key
// exchange meets the checks that exist for it. Byte 0 picks the role under test (bit 0), the
// protocols (bits 1-2), whether the server asks for a client certificate (bit 3) and whether
// the client has one (bit 4); byte 1 is the client's mask of disabled suites. Then changes,
// three bytes each: a 16-bit offset into what the peer sends and a byte XORed there.

#include <string>
#include <vector>

#include "fuzz/ssl_engine/fuzz_credentials.h"
#include "fuzz/ssl_engine/memory_session.h"

namespace {

constexpr size_t kHeader = 2;
constexpr int kMaxRounds = 64;

// Client and server settings: both SSL 3.0, both SSL 2.0, an SSL 2.0 compatible hello to a
// server of either protocol, and one to a server of SSL 3.0 only.
struct Protocols {
    int32_t client, server;
};
const Protocols kProtocols[] = {{protoSsl3, protoSsl3},
                                {protoSsl2, protoSsl2},
                                {protoAny, protoSsl3Hello2},
                                {protoSsl3Hello2, protoAny}};

struct Change {
    size_t offset;
    uint8_t mask;
};

// One direction of the transport: what one side wrote and the other has not read yet.
struct Pipe {
    std::string bytes;
    size_t read = 0;
    size_t written = 0;  // all bytes ever written, for the changes' offsets
    const std::vector<Change>* changes = nullptr;  // null for the side under test
};

struct End {
    Pipe* in;
    Pipe* out;
};

int PipeRead(uint32_t count, uint8_t* buffer, uint32_t* received, void* user) {
    Pipe& pipe = *static_cast<End*>(user)->in;
    const size_t take = std::min<size_t>(count, pipe.bytes.size() - pipe.read);
    std::memcpy(buffer, pipe.bytes.data() + pipe.read, take);
    pipe.read += take;
    *received = uint32_t(take);
    return take == count ? 0 : errWouldBlock;
}

int PipeWrite(uint32_t count, const uint8_t* data, uint32_t* sent, void* user) {
    Pipe& pipe = *static_cast<End*>(user)->out;
    const size_t start = pipe.bytes.size();
    pipe.bytes.append(reinterpret_cast<const char*>(data), count);
    if (pipe.changes) {
        for (const Change& change : *pipe.changes) {
            if (change.offset >= pipe.written && change.offset < pipe.written + count) {
                pipe.bytes[start + change.offset - pipe.written] ^= char(change.mask);
            }
        }
    }
    pipe.written += count;
    *sent = count;
    return 0;
}

void LaterTime(uint32_t* now, void*) {
    *now = 1830000000;  // December 2027, inside the certificates' validity
}

struct Side {
    RandomGenerator generator;
    FuzzInput unused{nullptr, 0};
    SslContext ctx;
    End end;

    Side(int32_t role, int32_t protocol, Pipe* in, Pipe* out, uint8_t seed) : end{in, out} {
        InitFuzzContext(ctx, unused, generator);
        randomUpdate(generator, &seed, 1);
        setTimeHook(ctx, LaterTime);
        setReadHook(ctx, PipeRead);
        setWriteHook(ctx, PipeWrite);
        setUserData(ctx, &end);
        const uint8_t peer[6] = {127, 0, 0, 1, 0x01, 0xBB};
        setPeerId(ctx, sizeof peer, peer);
        setProtocolVersion(ctx, protocol);
        setProtocolSide(ctx, role);
    }
    ~Side() { releaseContext(ctx); }
};

bool Going(int result) {
    return result == 0 || result == errWouldBlock;
}

// Application data from one side to the other; what arrives is not checked, since the changes
// may have altered it on the way.
void Send(SslContext& from, SslContext& to, const char* text) {
    uint32_t length = uint32_t(std::strlen(text));
    if (writeData(from, reinterpret_cast<const uint8_t*>(text), &length) != 0) return;
    uint8_t buffer[64];
    length = sizeof buffer;
    readData(to, buffer, &length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size > 4096) return 0;
    const bool serverUnderTest = data[0] & 1;
    const Protocols protocols = kProtocols[(data[0] >> 1) & 3];
    std::vector<Change> changes;
    for (size_t at = kHeader; at + 3 <= size; at += 3) {
        changes.push_back({size_t(data[at]) << 8 | data[at + 1], data[at + 2]});
    }
    Pipe toServer, toClient;
    (serverUnderTest ? toServer : toClient).changes = &changes;
    Side client(sideClient, protocols.client, &toClient, &toServer, 1);
    Side server(sideServer, protocols.server, &toServer, &toClient, 2);
    GiveCredentials(server.ctx, true);
    if (data[0] & 8) AskForClientCertificate(server.ctx);
    if (data[0] & 16) GiveCredentials(client.ctx, false);
    setDisabledSuites(client.ctx, data[1]);
    bool done = false;
    for (int round = 0; round < kMaxRounds && !done; ++round) {
        const size_t moved = toServer.bytes.size() + toClient.bytes.size();
        const int a = runHandshake(client.ctx);
        const int b = runHandshake(server.ctx);
        // A side that failed has sent its alert: the other one reads it before the end.
        done = (a == 0 && b == 0) || (!Going(a) && !Going(b)) ||
               moved == toServer.bytes.size() + toClient.bytes.size();
    }
    Send(client.ctx, server.ctx, "GET / HTTP/1.0\r\n\r\n");
    Send(server.ctx, client.ctx, "HTTP/1.0 200 OK\r\n\r\n");
    return 0;
}
