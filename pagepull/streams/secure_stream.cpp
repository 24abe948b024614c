/*
 * Runs an SSL connection over the plain socket of SocketStream, handing the engine a set of hooks
 * for reading, writing, time, random numbers, session caching and certificate checks. Data passes
 * from recvRaw and sendRaw into the engine, which comes back through readHook and writeHook to the
 * base class's socket calls. The context is created by setupContext, explicitly or on the first
 * startSecure, and lives until close. The same ServerCheck judges both fresh certificates and
 * those of cached sessions. The session cache, the Diffie-Hellman group and the random generator
 * are shared by all streams of the process.
 */
#include "pagepull/streams/secure_stream.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "pagepull/ssl/crypto/random.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/engine/heap_hooks.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/handshake/app_data.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/store/certificate_chain_file.h"
#include "pagepull/ssl/store/dh_params_file.h"
#include "pagepull/ssl/store/private_key_file.h"
#include "pagepull/ssl/store/session_cache_file.h"
#include "platform/paths/quartet_home.h"
#include "platform/random/random_bytes.h"

namespace {

constexpr uint8_t kAlertRecord = 21;
constexpr uint8_t kFatalLevel = 2;

// One cache, one Diffie-Hellman group and one generator serve every stream of the process.
SessionCache g_cache;
DhParamsFile g_dhParams;
RandomGenerator g_generator;
bool g_generatorReady = false;

void timeHook(uint32_t* now, void*) {
    *now = uint32_t(std::time(nullptr));
}

// Certificate times are already seconds since 1970.
void convertTimeHook(uint32_t*, void*) {}

int randomHook(uint32_t count, uint8_t* out, RandomGenerator* generator) {
    return randomGenerate(*generator, out, count) == 0 ? 0 : errCrypto;
}

// The ref is the one set by setCacheRef, null while the stream has no cache. Adding then succeeds
// without storing anything, so the handshake goes on as usual.
int cacheAddHook(uint32_t keyLength, const uint8_t* key, uint32_t length, const uint8_t* record,
                 void* ref) {
    return ref ? sessionCacheAdd(g_cache, keyLength, key, length, record) : 0;
}

int cacheDeleteHook(uint32_t keyLength, const uint8_t* key, void* ref) {
    return ref ? sessionCacheDelete(g_cache, keyLength, key) : errSessionNotFound;
}

// Initialisation happens once per process; a later context mixes more input into the existing
// state instead of starting it over for the streams already using it.
void seedGenerator() {
    if (!g_generatorReady) randomInit(g_generator);
    g_generatorReady = true;
    uint8_t seed[kRandomSeedBytes];
    if (quartet::RandomBytes(seed, sizeof seed)) randomUpdate(g_generator, seed, sizeof seed);
    secureWipeObject(seed);
    auto now = uint64_t(std::time(nullptr));
    randomUpdate(g_generator, reinterpret_cast<const uint8_t*>(&now), sizeof now);
}

// The certificates of a cached session record, root first.
std::vector<ByteRange> cachedCertificates(const ByteRange& record) {
    CachedSessionView view;
    BufferRecord bytes{record.length, const_cast<uint8_t*>(record.data)};
    std::vector<ByteRange> certificates;
    // A record that cannot be read yields an empty list, which checkServer rejects, so
    // cacheGetHook does not offer that session.
    if (viewCachedSession(bytes, &view) != 0) return certificates;
    const uint8_t* at = view.certificates;
    for (uint32_t i = 0; i < view.certificateCount; ++i) {
        // Each certificate follows a 4-byte big-endian length: 00 00 02 35 announces 565 bytes,
        // and the next length starts 569 bytes further on. The ranges point into the record and
        // copy nothing.
        uint32_t length =
            uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
        certificates.push_back(ByteRange{length, at + 4});
        at += 4 + length;
    }
    return certificates;
}

// The key of sessions from an IPv4 address connected to: its 4 bytes as the socket holds them,
// then the port as 32-bit little-endian.
void addressPeerId(in_addr_t address, int port, uint8_t* peerId) {
    // The address is copied in network order as it stands, whereas the port is written byte by
    // byte so the key is the same on any machine: port 443 gives BB 01 00 00.
    std::memcpy(peerId, &address, 4);
    for (int i = 0; i < 4; ++i) peerId[4 + i] = uint8_t(uint32_t(port) >> (8 * i));
}

// A plain IPv4 target keeps the address form, so the cache file reads as before; any other host
// (a name, an IPv6 address) is the first 8 bytes of the SHA-1 of "host:port", case folded.
void targetPeerId(const std::string& host, int port, uint8_t* peerId) {
    in_addr address;
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) {
        addressPeerId(address.s_addr, port, peerId);
        return;
    }
    std::string named = host + ":" + std::to_string(port);
    // Host names do not depend on case, so "Example.COM" and "example.com" on the same port must
    // reach the same session.
    for (char& c : named) c = char(std::tolower(static_cast<unsigned char>(c)));
    Sha1Context sha;
    uint8_t digest[kSha1Length];
    sha1Init(sha);
    sha1Update(sha, reinterpret_cast<const uint8_t*>(named.data()), named.size());
    sha1Final(sha, digest);
    std::memcpy(peerId, digest, 8);
}

}  // namespace

// The qualified name makes it plain that this class's close runs, as virtual calls in a destructor
// do not reach derived classes. Closing twice is harmless, because close resets what it releases.
SecureStream::~SecureStream() {
    SecureStream::close();
}

// An empty host makes startSecure key the session by the connected address instead, so a target
// must be set before the handshake to have effect.
void SecureStream::setTarget(const std::string& host, int port) {
    targetHost_ = host;
    targetPort_ = port;
}

// The roots are borrowed and must stay alive as long as handshakes or cache lookups can use them.
// Without a call here the trusted pointer remains null and checkServer rejects every server.
void SecureStream::setServerCheck(const TrustedRoots* trusted, const std::string& host) {
    check_.trusted = trusted;
    check_.host = host;
    check_.clock = ChainClock{timeHook, convertTimeHook, nullptr};
}

// The key and chain come from the working folder; what fails to load is left out.
void SecureStream::installOwnCredentials(bool actAsServer, bool presentOwnCertificate) {
    SslContext& ctx = *context_;
    bool keyLoaded = privateKeyPassword_ != nullptr &&
                     loadPrivateKey(kPrivateKeyFile, privateKeyPassword_, ownKey_) == 0;
    // The context receives the address of ownKey_, not of a local, which is why close wipes the
    // key only after releasing the context.
    if (keyLoaded) setOwnKey(ctx, &ownKey_);
    loadCertificateChain(kCertificateChainFile, ctx);
    // A client needs no more than its key and chain; the export key and the list of CA names are
    // for the server side.
    if (!actAsServer) return;
    if (keyLoaded) setExportKey(ctx, &ownKey_);
    if (presentOwnCertificate) addBuiltInCaNames(ctx);
}

// Allocates and configures the context without touching the network. On failed allocation context_
// stays null, which startSecure reports as errNoMemory.
void SecureStream::setupContext(bool actAsServer, bool presentOwnCertificate) {
    context_ = static_cast<SslContext*>(std::malloc(contextSize()));
    if (context_ == nullptr) return;
    SslContext& ctx = *context_;
    // The memory comes raw from malloc, so this must precede every setter.
    initContext(ctx);
    setHeapHooks(ctx);
    setTimeHook(ctx, timeHook);
    setConvertTimeHook(ctx, convertTimeHook);
    seedGenerator();
    setRandomHook(ctx, randomHook, &g_generator);
    setReadHook(ctx, readHook);
    setWriteHook(ctx, writeHook);
    setCacheAddHook(ctx, cacheAddHook);
    setCacheGetHook(ctx, cacheGetHook);
    setCacheDeleteHook(ctx, cacheDeleteHook);
    setCertCheckHook(ctx, certCheckHook, &check_);
    if (actAsServer || presentOwnCertificate) {
        installOwnCredentials(actAsServer, presentOwnCertificate);
    }

    // The files are optional: without the home folder the features stay off.
    const bool home = EnsureQuartetHome() == 0;
    static const std::string dhPath = QuartetHome() + "/anon.key";
    if (home && loadDhParams(dhPath, g_dhParams) == 0) {
        setDhParams(ctx, g_dhParams.params.prime, g_dhParams.params.primeLength,
                    g_dhParams.params.generator, g_dhParams.params.generatorLength);
    }
    ::setProtocolVersion(ctx, protocolVersion_);
    // Caching starts switched off: with a null ref the cache hooks store and find nothing. The
    // stream itself becomes the ref only once the cache file has been opened.
    setCacheRef(ctx, nullptr);
    if (sessionCacheEnabled_) {
        // Sessions gathered since an earlier setup of this stream are written out before the file
        // is opened again.
        if (cacheFileOpen_) saveSessionCache(g_cache);
        bool attached = home && openSessionCache(QuartetHome() + "/pagepull.db", g_cache) == 0;
        if (attached) setCacheRef(ctx, this);
        cacheFileOpen_ = 1;
    }
    if (actAsServer) {
        setProtocolSide(ctx, sideServer);
        setRequestClientCert(ctx, presentOwnCertificate);
    } else {
        setProtocolSide(ctx, sideClient);
    }
}

int SecureStream::open(const std::string& hostName, int port) {
    int opened = SocketStream::open(hostName, port);
    return opened != 0 ? opened : startSecure();
}

// Expects a connected socket. A context prepared earlier by setupContext is kept; otherwise a
// plain client context is made here. The peer id must be set before runHandshake, since it is the
// key under which a session is looked up.
int SecureStream::startSecure() {
    clearFailureReason();
    if (context_ == nullptr) setupContext(false, false);
    if (context_ == nullptr) return errNoMemory;
    if (sessionCacheEnabled_) {
        uint8_t peerId[8];
        if (targetHost_.empty()) {
            addressPeerId(peerAddress_, peerPort_, peerId);
        } else {
            targetPeerId(targetHost_, targetPort_, peerId);
        }
        if (int result = setPeerId(*context_, sizeof peerId, peerId)) return result;
    }
    // The read and write hooks are static and get back to the stream through this pointer.
    setUserData(*context_, this);
    // The engine writes a flight record by record; held back, the last ones would wait for the
    // server's delayed acknowledgement.
    int noDelay = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const auto timeout =
        std::chrono::seconds(timeoutSeconds_) + std::chrono::microseconds(timeoutMicroseconds_);
    // The limit covers the whole handshake, so a server sending a byte now and then cannot stretch
    // it: a timeout of 30 seconds allows 60 in total.
    handshakeDeadline_ = std::chrono::steady_clock::now() + 2 * timeout;
    int result = runHandshake(*context_);
    // The zero time marks that no handshake is running, which switches waitWithinHandshake off for
    // later reads. The waits have altered the socket's receive timeout, hence the call to
    // applyTimeout.
    handshakeDeadline_ = {};
    applyTimeout();
    return result;
}

// The order matters: the context goes first, while the key it points to and the socket still
// exist, and the socket is closed last.
int SecureStream::close() {
    if (context_ != nullptr) {
        releaseContext(*context_);
        std::free(context_);
        context_ = nullptr;
    }
    secureWipeObject(ownKey_);
    if (cacheFileOpen_) {
        saveSessionCache(g_cache);
        cacheFileOpen_ = 0;
    }
    return SocketStream::close();
}

int SecureStream::recvRaw(char* destination, int capacity) {
    if (context_ == nullptr || capacity <= 0) return 0;
    // readEnd_ is 0 while the stream is open, 1 after an orderly end, and otherwise the failure.
    // Once set, it answers later calls without entering the engine again.
    if (readEnd_ != 0) return readEnd_ < 0 ? readEnd_ : 0;
    uint32_t length = uint32_t(capacity);
    clearFailureReason();
    int result = readData(*context_, reinterpret_cast<uint8_t*>(destination), &length);
    // With no bytes of a record pending, a closed connection counts as the end of the data, just
    // as a closing alert does.
    const bool closedBetweenRecords = result == errIo && peerClosed_ && context_->receiveCount == 0;
    if (result == errClosedGracefully || closedBetweenRecords) {
        readEnd_ = 1;
    } else if (result != 0) {
        readEnd_ = result;
        if (result == errIo && peerClosed_) {  // a close is no failure, a record cut is
            clearFailureReason();
            failBecause(result, "the server closed the connection in the middle of a record");
        }
    }
    // Data that arrived along with a failure is delivered first. If 200 bytes come with errIo,
    // this call returns 200 and the next one returns errIo from readEnd_.
    if (length > 0 || readEnd_ > 0) return int(length);
    return readEnd_;
}

int SecureStream::sendRaw(const char* data, int length) {
    if (context_ == nullptr) return kSocketError;
    if (length <= 0) return 0;
    uint32_t accepted = uint32_t(length);
    int result = writeData(*context_, reinterpret_cast<const uint8_t*>(data), &accepted);
    // Bytes already taken count even when an error followed: if 3000 of 5000 were accepted, 3000
    // is returned, and the caller must send the rest itself.
    return result != 0 && accepted == 0 ? kSocketError : int(accepted);
}

// The engine asks for an exact count, while a socket may return less, so the loop gathers until
// the count is full or the connection fails.
int SecureStream::readHook(uint32_t count, uint8_t* buffer, uint32_t* received, void* user) {
    auto& stream = *static_cast<SecureStream*>(user);
    *received = 0;
    while (*received < count) {
        if (int late = stream.waitWithinHandshake()) return late;
        // The base class is named explicitly, because this class's own recvRaw would lead back
        // into the engine.
        int got = stream.SocketStream::recvRaw(reinterpret_cast<char*>(buffer + *received),
                                               int(count - *received));
        if (got <= 0) {
            stream.lastReceive_ = got;
            // Zero bytes means the peer closed, a negative value a failure or timeout. recvRaw
            // relies on this to tell an end from an error, as both arrive as errIo.
            stream.peerClosed_ = got == 0;
            return failBecause(errIo, stream.receiveFailure(got));
        }
        // Keeps the first bytes of the connection for fatalAlert, however the reads divide them:
        // after a read of 5 bytes the next one continues at index 5.
        for (uint32_t i = 0; i < uint32_t(got) && stream.received_ + i < sizeof stream.firstBytes_;
             ++i) {
            stream.firstBytes_[stream.received_ + i] = buffer[*received + i];
        }
        stream.received_ += uint32_t(got);
        *received += uint32_t(got);
    }
    return 0;
}

int SecureStream::writeHook(uint32_t count, const uint8_t* data, uint32_t* sent, void* user) {
    auto& stream = *static_cast<SecureStream*>(user);
    *sent = 0;
    while (*sent < count) {
        int put = stream.SocketStream::sendRaw(reinterpret_cast<const char*>(data + *sent),
                                               int(count - *sent));
        // Zero counts as failure too, since otherwise the loop would repeat without progress.
        if (put <= 0) return failBecause(errIo, "the connection failed while sending");
        *sent += uint32_t(put);
    }
    return 0;
}

// A cached session is offered only while its certificates pass this stream's check: a server
// resuming it is not checked again, so a session must never carry over to another host.
int SecureStream::cacheGetHook(uint32_t keyLength, const uint8_t* key, ByteRange* record,
                               void* ref) {
    if (ref == nullptr) return errSessionNotFound;
    const auto& stream = *static_cast<const SecureStream*>(ref);
    if (int result = sessionCacheGet(g_cache, keyLength, key, record)) return result;
    std::vector<ByteRange> certificates = cachedCertificates(*record);
    // The check includes the clock, so a session also stops being offered once its certificates
    // expire. A session without certificates fails it as well.
    if (checkServer(stream.check_, uint32_t(certificates.size()), certificates.data()) != 0) {
        clearFailureReason();  // not a failure: the handshake starts afresh
        return errSessionNotFound;
    }
    return 0;
}

// The ref is the address of check_, read at the time of the call, so a setServerCheck made after
// setupContext still applies.
int SecureStream::certCheckHook(uint32_t count, const ByteRange* certificates, void* ref) {
    return checkServer(*static_cast<const ServerCheck*>(ref), count, certificates);
}

// Called before each receive. Sets the socket's wait to whichever is shorter, the usual timeout or
// the time left: with a timeout of 10 seconds the deadline is 20, and after 15 of them the wait is
// 5.
int SecureStream::waitWithinHandshake() {
    using namespace std::chrono;
    if (handshakeDeadline_ == steady_clock::time_point{}) return 0;
    auto left = duration_cast<microseconds>(handshakeDeadline_ - steady_clock::now());
    if (left.count() <= 0) {
        // Recorded as a timeout, like one the socket reports itself, because no receive took place
        // to set it.
        lastReceive_ = kTimeout;
        const double limit = 2 * (timeoutSeconds_ + timeoutMicroseconds_ / 1e6);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", limit);
        return failBecause(errIo, "the server did not finish the handshake within " +
                                      std::string(seconds) + " seconds");
    }
    const auto timeout = seconds(timeoutSeconds_) + microseconds(timeoutMicroseconds_);
    if (left > timeout) left = duration_cast<microseconds>(timeout);
    timeval wait{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
    // For SO_RCVTIMEO a zero value means waiting without limit, so the shortest wait is one
    // microsecond.
    if (wait.tv_sec == 0 && wait.tv_usec == 0) wait.tv_usec = 1;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return 0;
}

std::string SecureStream::receiveFailure(int got) const {
    // Until the engine has marked its read state ready, the handshake is taken to be still going
    // on, and the message says so.
    const bool handshaking = context_ == nullptr || context_->readCurrent.ready == 0;
    const std::string during = handshaking ? " during the handshake" : "";
    if (got == 0) return "the server closed the connection" + during;
    if (got == kTimeout) {
        char seconds[32];
        // The %g format drops trailing zeros, giving "30" or "1.5"; the comparison with "1" below
        // relies on this to choose the singular.
        std::snprintf(seconds, sizeof seconds, "%g", timeoutSeconds_ + timeoutMicroseconds_ / 1e6);
        return "the server sent nothing for " + std::string(seconds) +
               (std::strcmp(seconds, "1") == 0 ? " second" : " seconds") + during;
    }
    return "the connection failed" + during;
}

// Looks only at the first bytes received, so it finds an alert that was the server's very first
// record. Byte 0 is the record type, bytes 1 to 4 version and length, byte 5 the level and byte 6
// the description: 15 03 00 00 02 02 28 gives 40. The result is -1 when there is none.
int SecureStream::fatalAlert() const {
    bool alert = received_ >= sizeof firstBytes_ && firstBytes_[0] == kAlertRecord &&
                 firstBytes_[5] == kFatalLevel;
    return alert ? firstBytes_[6] : -1;
}

// Empty before a context exists and again after close. A suite number missing from the engine's
// list is still described, as "unknown suite".
std::string SecureStream::describe() const {
    if (context_ == nullptr) return "";
    std::string version = context_->protocolVersion == 2 ? "SSL 2.0 " : "SSL 3.0 ";
    const CipherSuite* suite = findSuite(context_->suiteNumber);
    return version + (suite != nullptr ? suite->name : "unknown suite");
}
