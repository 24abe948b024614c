/*
 * Holds the handshake as a table: for a state, protocol family and message type it gives the
 * parser, an optional reply and the next state. handleMessage looks up the row, parses, hashes,
 * moves the state and then replies, in that order, because each step uses what the one before it
 * set. A message without a row for the current state is refused. startSession sets the opening
 * state, looks for a cached session and, for a client, sends the hello that fits the version
 * setting.
 */
#include "pagepull/ssl/handshake/state_table.h"

#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/ssl2/ssl2.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// Row states beyond the table's numbers, and next states that depend on what was negotiated.
constexpr int32_t kAnyClientState = -1;
// Negative, so they cannot clash with the HandshakeState numbers that share the next field;
// nextState turns them into real states.
enum NextState : int32_t {
    nextAfterServerHello = -1,
    nextAfterServerCertificate = -2,
    nextAfterClientHello = -3,
    nextAfterClientKeyExchange = -4,
    nextIdle = -5,
    nextSame = -6,
};

// One permitted message: state, family and type are the key, the rest is what to do with it.
struct MessageRule {
    int32_t state;
    uint8_t family;
    uint8_t type;
    ParseStep parse;
    ReplyStep reply;  // runs after the message is hashed; null when nothing is sent
    int32_t next;
};

// A CLIENT-HELLO that chose SSL 2.0 gets a SERVER-HELLO, one offering 3.0 the SSL 3.0 flight.
int replyToClientHello2(SslContext& ctx) {
    return usesSsl2(ctx) ? sendServerHello2(ctx) : sendServerFlight3(ctx);
}

// A new handshake once per connection, and only between handshakes; a request during one, or
// any after the first, is ignored, so a server cannot keep the client handshaking for ever.
int answerHelloRequest(SslContext& ctx) {
    // The rule for this message leaves the state unchanged, so the state seen here is still the
    // one in which the request arrived.
    if (ctx.state != stateClientIdle || ctx.helloRequestAnswered) return 0;
    ctx.helloRequestAnswered = 1;
    // Replies run after handleMessage has set the next state, so this assignment stands and the
    // new ServerHello finds its row.
    ctx.state = stateHello3Sent;
    return sendClientHello3(ctx);
}

// No two rows share a state, family and type, so their order carries no meaning. Optional messages
// are expressed through the states: a certificate request leaves the client in
// stateAwaitHelloDone, where ServerHelloDone is accepted with or without it.
const MessageRule kRules[] = {
    // SSL 3.0, client.
    {kAnyClientState, family3, hsHelloRequest, parseHelloRequest, answerHelloRequest, nextSame},
    {stateHello3Sent, family3, hsServerHello, parseServerHello3, nullptr, nextAfterServerHello},
    {stateHello2CompatSent, family3, hsServerHello, parseServerHello3, nullptr,
     nextAfterServerHello},
    {stateAwaitServerCertificate, family3, hsCertificate, parseServerCertificate3, nullptr,
     nextAfterServerCertificate},
    {stateAwaitServerKeyExchange, family3, hsServerKeyExchange, parseServerKeyExchange3, nullptr,
     stateAwaitHelloDone},
    {stateAwaitHelloDone, family3, hsCertificateRequest, parseCertificateRequest3, nullptr,
     stateAwaitHelloDone},
    {stateAwaitHelloDone, family3, hsServerHelloDone, parseServerHelloDone3, sendClientFlight3,
     stateAwaitFinished},
    // SSL 3.0, both roles.
    {stateAwaitFinished, family3, hsFinished, parseFinished3, finishHandshake3, nextIdle},
    // SSL 3.0, server.
    {stateServerIdle, family3, hsClientHello, parseClientHello3, sendServerFlight3,
     nextAfterClientHello},
    {stateAwaitClientCertificate, family3, hsCertificate, parseClientCertificate3, nullptr,
     stateAwaitClientKeyExchange},
    {stateAwaitClientKeyExchange, family3, hsClientKeyExchange, parseClientKeyExchange3, nullptr,
     nextAfterClientKeyExchange},
    {stateAwaitCertificateVerify, family3, hsCertificateVerify, parseCertificateVerify3, nullptr,
     stateAwaitFinished},
    // SSL 2.0, client.
    {stateHello2CompatSent, family2, msg2ServerHello, parseServerHello2, nullptr,
     stateAwaitServerVerify2},
    {stateHello2Sent, family2, msg2ServerHello, parseServerHello2, nullptr,
     stateAwaitServerVerify2},
    {stateAwaitServerVerify2, family2, msg2ServerVerify, parseServerVerify2, nullptr,
     stateAwaitServerFinished2},
    {stateAwaitServerFinished2, family2, msg2ServerFinished, parseServerFinished2, nullptr,
     nextIdle},
    {stateHello2CompatSent, family2, msg2Error, parseError2, nullptr, nextSame},
    {stateHello2Sent, family2, msg2Error, parseError2, nullptr, nextSame},
    {stateAwaitServerVerify2, family2, msg2Error, parseError2, nullptr, nextSame},
    {stateAwaitServerFinished2, family2, msg2Error, parseError2, nullptr, nextSame},
    {stateAwaitServerVerify2, family2, msg2RequestCertificate, parseRequestCertificate2, nullptr,
     nextSame},
    {stateAwaitServerFinished2, family2, msg2RequestCertificate, parseRequestCertificate2, nullptr,
     nextSame},
    // SSL 2.0, server; a hello offering 3.0 goes on as SSL 3.0.
    {stateServerIdle, family2, msg2ClientHello, parseClientHello2, replyToClientHello2,
     nextAfterClientHello},
    {stateAwaitClientMasterKey2, family2, msg2ClientMasterKey, parseClientMasterKey2, nullptr,
     stateAwaitClientFinished2},
    {stateAwaitClientFinished2, family2, msg2ClientFinished, parseClientFinished2, nullptr,
     nextIdle},
};

// The cached session's version, where the hello may lead to it and its suite is still offered;
// 0 when the session is not to be offered.
int32_t offeredSessionVersion(const SslContext& ctx) {
    CachedSessionView cached;
    if (viewCachedSession(ctx.cachedSession, &cached) != 0) return 0;
    // A session whose suite has been disabled or left the table since it was cached is not
    // offered.
    const CipherSuite* suite = findSuite(cached.suite);
    if (suite == nullptr || !suiteEnabled(ctx.disabledSuites, *suite)) return 0;
    // protoAny fits a session of either version. Any other setting needs both sides to agree on
    // being SSL 2.0 or not: protoSsl3Strict with a cached 768 compares false with false and fits,
    // while a cached 2 does not.
    bool fits = ctx.protocolVersion == protoAny
                    ? cached.version == protoSsl3 || cached.version == protoSsl2
                    : (cached.version == protoSsl2) == (ctx.protocolVersion == protoSsl2);
    return fits ? cached.version : 0;
}

// Excludes the states below stateClientIdle and the ones only a server waits in.
// stateAwaitFinished passes though both roles use it, which is why findRule checks the side as
// well. A new server-only state has to be excluded here.
bool isClientState(int32_t state) {
    return state >= stateClientIdle && state != stateAwaitClientCertificate &&
           state != stateAwaitClientKeyExchange && state != stateAwaitCertificateVerify &&
           state != stateAwaitClientMasterKey2 && state != stateAwaitClientFinished2;
}

// A row matches on the exact state, except that a HelloRequest row holds for every client state;
// null means the message is not allowed now.
const MessageRule* findRule(const SslContext& ctx, uint8_t family, uint8_t type) {
    bool client = ctx.protocolSide == sideClient && isClientState(ctx.state);
    for (const MessageRule& rule : kRules) {
        if (rule.family != family || rule.type != type) continue;
        if (rule.state == ctx.state || (rule.state == kAnyClientState && client)) return &rule;
    }
    return nullptr;
}

// Called after the parser, since the suite, the version, ctx.resumed and ctx.expectCertVerify may
// have been settled by the message just read.
int32_t nextState(const SslContext& ctx, const MessageRule& rule) {
    uint8_t kx = ctx.suite->keyExchange;
    switch (rule.next) {
        case nextAfterServerHello:
            // A resumed session already has its master secret, so the certificate and key exchange
            // states are skipped.
            if (ctx.resumed) return stateAwaitFinished;
            return kxHasServerCertificate(kx) ? stateAwaitServerCertificate
                                              : stateAwaitServerKeyExchange;
        case nextAfterServerCertificate:
            return kxExpectsServerKeyExchange(kx) ? stateAwaitServerKeyExchange
                                                  : stateAwaitHelloDone;
        case nextAfterClientHello:
            if (usesSsl2(ctx)) {
                // The SSL 2.0 counterpart: a resumed session needs no new master key from the
                // client.
                return ctx.resumed ? stateAwaitClientFinished2 : stateAwaitClientMasterKey2;
            }
            if (ctx.resumed) return stateAwaitFinished;
            // Anonymous suites have no certificate to ask for.
            return ctx.requestClientCert && kxHasServerCertificate(kx)
                       ? stateAwaitClientCertificate
                       : stateAwaitClientKeyExchange;
        case nextAfterClientKeyExchange:
            return ctx.expectCertVerify ? stateAwaitCertificateVerify : stateAwaitFinished;
        case nextIdle:
            return ctx.protocolSide == sideServer ? stateServerIdle : stateClientIdle;
        case nextSame:
            return ctx.state;
        default:
            return rule.next;
    }
}

}  // namespace

int handleMessage(SslContext& ctx, uint8_t family, uint8_t type, const uint8_t* message,
                  uint32_t messageLength, uint32_t headerLength) {
    // SSL 2.0 failures send no alert.
    auto fail = [&](uint8_t description, int code) {
        return family == family3 ? failWithAlert(ctx, description, code) : failSession(ctx, code);
    };
    // The lookup comes before parsing, so a parser never runs on a message its state does not
    // allow.
    const MessageRule* rule = findRule(ctx, family, type);
    if (rule == nullptr) return fail(alertUnexpectedMessage, errProtocol);
    // Parsers get the body without its header, while the hash below takes the whole message.
    if (int result = rule->parse(ctx, message + headerLength, messageLength - headerLength)) {
        return fail(alertForParseFailure(result), result);
    }
    // Hashed after parsing, because Finished and CertificateVerify are checked against the
    // messages before them, and before the reply, whose own messages come later in the transcript.
    // SSL 3.0 leaves HelloRequest out of these hashes.
    if (family == family3 && type != hsHelloRequest) {
        hashHandshakeMessage(ctx, message, messageLength);
    }
    // Set before the reply runs, so that a reply can choose another state, as answerHelloRequest
    // does.
    ctx.state = nextState(ctx, *rule);
    if (rule->reply != nullptr) {
        if (int result = rule->reply(ctx)) return fail(alertCloseNotify, result);
    }
    return 0;
}

int startSession(SslContext& ctx) {
    // A server sends nothing yet: it waits in stateServerIdle for a ClientHello.
    if (ctx.protocolSide == sideServer) {
        ctx.state = stateServerIdle;
        return fetchCachedSession(ctx);
    }
    ctx.state = stateClientIdle;
    if (int result = fetchCachedSession(ctx)) return result;
    // The setting decides the hello, never an SSL 2.0 session: that one is resumed only when
    // the server answers in SSL 2.0. An SSL 3.0 session goes in an SSL 3.0 ClientHello, as
    // servers resume nothing from an SSL 2.0-format one.
    int32_t cachedVersion = offeredSessionVersion(ctx);
    // Dropped so that no later step can resume a session that is not being offered.
    if (cachedVersion == 0) freeBuffer(ctx, ctx.cachedSession);
    // Narrowing the setting makes sendClientHello below pick the SSL 3.0 hello. The other settings
    // already fix the hello format and stay as they are.
    if (cachedVersion == protoSsl3 && ctx.protocolVersion == protoAny) {
        ctx.protocolVersion = protoSsl3;
    }
    return sendClientHello(ctx);
}

// Each case sets the state before sending, and that state decides which answers kRules accepts.
int sendClientHello(SslContext& ctx) {
    switch (ctx.protocolVersion) {
        case protoSsl3:
        case protoSsl3Strict:
            ctx.state = stateHello3Sent;
            return sendClientHello3(ctx);
        case protoAny:
            // In this state both an SSL 3.0 and an SSL 2.0 ServerHello have a row, so the server's
            // answer picks the protocol.
            ctx.state = stateHello2CompatSent;
            return sendClientHello2(ctx);
        case protoSsl2:
            ctx.state = stateHello2Sent;
            return sendClientHello2(ctx);
        case protoSsl3Hello2:
            // The hello has the SSL 2.0 format, but this state has no SSL 2.0 rows, so only an SSL
            // 3.0 answer is accepted.
            ctx.state = stateHello3Sent;
            if (int result = sendClientHello2(ctx)) return result;
            // Changed only once the hello has been sent without error; from here on readOneRecord
            // no longer looks at the first byte and expects SSL 3.0 records.
            ctx.protocolVersion = protoSsl3;
            return 0;
        default:
            return errUnsupported;
    }
}

// The refusal arrives as an alert and so bypasses kRules; the state is moved by hand to where a
// client certificate message would have led.
int acceptNoCertificate(SslContext& ctx) {
    ctx.state = stateAwaitClientKeyExchange;
    return 0;
}
