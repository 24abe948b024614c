// SSL 3.0 client handshakes and bulk transfer against a server on loopback, for run.sh:
//   ssl_handshake_bench PORT full|resumed SECONDS   handshakes per second
//   ssl_handshake_bench PORT bulk MEGABYTES         seconds to send that much application data

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/engine/heap_hooks.h"
#include "pagepull/ssl/handshake/app_data.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// Opens SSL 3.0 connections to a loopback server and prints one figure: handshakes per second, or
// the seconds a bulk transfer took. A Client connects, installs the hooks defined here and
// completes its handshake, all in its constructor, so an existing Client is ready for data. The
// session cache is a single global record that outlives the clients, which is how one connection
// can resume the session of an earlier one. Failures end the process with a nonzero exit code, so
// no figure is printed for a broken run.
void Now(uint32_t* now, void*) {
    *now = uint32_t(::time(nullptr));
}
// Leaves the time as Now wrote it.
void Same(uint32_t*, void*) {}
int Random(uint32_t count, uint8_t* out, RandomGenerator* generator) {
    return randomGenerate(*generator, out, count) == 0 ? 0 : errCrypto;
}
int Read(uint32_t count, uint8_t* buffer, uint32_t* received, void* user) {
    int fd = *static_cast<int*>(user);
    // recv may deliver fewer bytes than asked for, so it is repeated until `count` have arrived. A
    // closed connection (0) is an error like any other; `received` then holds what came before it.
    for (*received = 0; *received < count;) {
        ssize_t n = ::recv(fd, buffer + *received, count - *received, 0);
        if (n <= 0) return errIo;
        *received += uint32_t(n);
    }
    return 0;
}
int Write(uint32_t count, const uint8_t* data, uint32_t* sent, void* user) {
    int fd = *static_cast<int*>(user);
    for (*sent = 0; *sent < count;) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; by default
        // SIGPIPE would end the process.
        ssize_t n = ::send(fd, data + *sent, count - *sent, MSG_NOSIGNAL);
        if (n <= 0) return errIo;
        *sent += uint32_t(n);
    }
    return 0;
}
// Accepts whatever certificate the server shows, which suits nothing but a local test server.
int Accept(uint32_t, const ByteRange*, void*) {
    return 0;
}

// The one session a resuming client needs.
std::vector<uint8_t> cached;
int CacheAdd(uint32_t, const uint8_t*, uint32_t length, const uint8_t* record, void*) {
    // Copies the record, so it stays valid whatever the engine does with its buffer. A new session
    // replaces the previous one.
    cached.assign(record, record + length);
    return 0;
}
// Ignores the session id and hands out a pointer into `cached`, not a copy: it holds until the
// next CacheAdd or CacheDelete.
int CacheGet(uint32_t, const uint8_t*, ByteRange* record, void*) {
    if (cached.empty()) return errSessionNotFound;
    *record = ByteRange{uint32_t(cached.size()), cached.data()};
    return 0;
}
int CacheDelete(uint32_t, const uint8_t*, void*) {
    cached.clear();
    return 0;
}

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::exit(1);
    return fd;
}

// Must stay where it was built: the context keeps the address of `fd` for the I/O hooks. A copy
// would also close the same descriptor twice.
struct Client {
    SslContext ctx;
    int fd;
    Client(int port, RandomGenerator& generator, bool resume) : fd(Connect(port)) {
        initContext(ctx);
        setHeapHooks(ctx);
        setTimeHook(ctx, Now);
        setConvertTimeHook(ctx, Same);
        setRandomHook(ctx, Random, &generator);
        setReadHook(ctx, Read);
        setWriteHook(ctx, Write);
        setUserData(ctx, &fd);
        setCertCheckHook(ctx, Accept, nullptr);
        setCacheAddHook(ctx, CacheAdd);
        setCacheGetHook(ctx, CacheGet);
        setCacheDeleteHook(ctx, CacheDelete);
        const uint8_t peer[8] = {127, 0, 0, 1};
        // Resuming clients all give the same peer id, as they all talk to the same server; clients
        // doing full handshakes give none.
        if (resume) setPeerId(ctx, sizeof peer, peer);
        setProtocolVersion(ctx, protoSsl3);
        setProtocolSide(ctx, sideClient);
        // The handshake uses the hooks, version and side, so they are all set before it.
        if (runHandshake(ctx) != 0) std::exit(2);
        // A resumed client still owes its Finished: an empty write sends it, as a request would.
        uint32_t none = 0;
        if (writeData(ctx, nullptr, &none) != 0) std::exit(2);
    }
    ~Client() {
        releaseContext(ctx);
        ::close(fd);
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    int port = std::atoi(argv[1]);
    std::string mode = argv[2];
    // Seconds or megabytes, depending on the mode.
    double amount = std::atof(argv[3]);
    RandomGenerator generator;
    randomInit(generator);
    uint8_t seed[kRandomSeedBytes];
    if (::getrandom(seed, sizeof seed, 0) != ssize_t(sizeof seed)) return 1;
    // Must come before the first Client, whose handshake draws on this generator through the
    // Random hook.
    randomUpdate(generator, seed, sizeof seed);
    auto start = std::chrono::steady_clock::now();
    if (mode == "bulk") {
        Client client(port, generator, false);
        std::vector<uint8_t> block(1 << 20, 'x');
        // Restarted so that connecting and the handshake are left out of the transfer time.
        start = std::chrono::steady_clock::now();
        // A block is 2^20 bytes, one megabyte. The cast drops fractions: 2.5 sends two blocks.
        for (int i = 0; i < int(amount); ++i) {
            uint32_t length = uint32_t(block.size());
            if (writeData(client.ctx, block.data(), &length) != 0) return 3;
        }
        std::printf("%.3f\n", Seconds(start));
        return 0;
    }
    bool resume = mode == "resumed";
    // This client goes through a handshake and closes at the end of the statement, giving the
    // cache a session for the ones that follow.
    if (resume) Client first(port, generator, true);
    int count = 0;
    // Each pass covers connecting, handshake and closing. The last one may run over the limit, so
    // the rate divides by the time really taken: 250 handshakes in 2.5 s print 100.0.
    for (; Seconds(start) < amount; ++count) Client client(port, generator, resume);
    std::printf("%.1f\n", count / Seconds(start));
    return 0;
}
