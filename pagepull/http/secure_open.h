#pragma once

#include <memory>
#include <string>

#include "pagepull/http/tunnel.h"
#include "pagepull/streams/socket_stream.h"

// Which secure protocols a run may use: the legacy engine alone (SSL 3.0 and 2.0), TLS alone,
// or the legacy handshake first and TLS when the server refuses it.
enum class SecureProtocols { Legacy, Modern, Auto };

// "legacy", "modern" or "auto" in any case; raises 64 for any other text.
SecureProtocols ParseSecureProtocols(const std::string& text);

// Where a secure connection goes: the URL's host and port, directly or through a CONNECT
// tunnel of `proxy` (host[:port]).
struct SecureTarget {
    std::string url;  // the whole URL, for messages
    std::string host;
    int port = 443;
    std::string proxy;  // empty for a direct connection
    float timeout = 20;
};

// What a legacy attempt gave: the secured stream, or its open result and what the server did.
struct LegacyOpen {
    std::unique_ptr<SocketStream> stream;  // null when the open failed
    int result = 0;                        // 0, or the negative open result
    int fatalAlert = -1;                   // description of a fatal alert the server sent
    bool closedBeforeServerHello = false;
    std::string reason;  // the failure in plain words
};

using LegacyOpener = LegacyOpen (*)(const SecureTarget& target);
using ModernOpener = std::unique_ptr<SocketStream> (*)(const SecureTarget& target);

// True when the server refused the legacy protocols themselves: a fatal protocol_version or
// handshake_failure alert, or the connection closed before any server hello. A certificate
// rejection or any other failure is final.
bool ServerRefusedLegacy(const LegacyOpen& attempt);

// The secured stream chosen by `protocols`. With Auto the legacy attempt runs first and TLS
// follows only when ServerRefusedLegacy; a TLS failure never falls back. Without a legacy
// opener, Legacy refuses https (34) and Auto goes to TLS at once. Failures are raised.
std::unique_ptr<SocketStream> OpenSecureStream(SecureProtocols protocols,
                                               const SecureTarget& target, LegacyOpener legacy,
                                               ModernOpener modern);

// Opens `stream` (a secure stream with open, adopt and startSecure) to the target: directly,
// or through a tunnel that the stream then takes over. The open result; the tunnel raises.
template <class Secure>
int ConnectSecure(Secure& stream, const SecureTarget& target) {
    stream.setTimeout(target.timeout);
    if (target.proxy.empty()) return stream.open(target.host, target.port);
    auto plain = std::make_unique<SocketStream>();
    plain->setTimeout(target.timeout);
    OpenTunnel(*plain, target.proxy, target.host, target.port);
    stream.adopt(plain.release());
    return stream.startSecure();
}

// TLS over a connection to the target (through its tunnel when it has a proxy), trusting the
// configured roots when there are any; raises 2, 3, 51, 52, the TLS messages 60 to 63, 70, or
// the time-out code.
std::unique_ptr<SocketStream> OpenTls(const SecureTarget& target);
