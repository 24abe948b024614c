#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

enum AlertLevel : uint8_t { alertWarning = 1, alertFatal = 2 };

enum AlertDescription : uint8_t {
    alertCloseNotify = 0,
    alertUnexpectedMessage = 10,
    alertBadRecordMac = 20,
    alertDecompressionFailure = 30,
    alertHandshakeFailure = 40,
    alertNoCertificate = 41,
    alertBadCertificate = 42,
    alertCertificateUnknown = 46,
    alertIllegalParameter = 47,
};

// The session is over: state 2 and the peer's cached session deleted. Returns code.
int failSession(SslContext& ctx, int code);

// As failSession, after queueing a fatal alert and writing the queue out (no alert in SSL 2.0).
// Returns code; a session that has already failed sends nothing more.
int failWithAlert(SslContext& ctx, uint8_t description, int code);

// The alert a failed handshake message earns: 47 after errProtocol, 40 after errNegotiation.
uint8_t alertForParseFailure(int code);

int queueAlert(SslContext& ctx, uint8_t level, uint8_t description);

// The alert's name as RFC 6101 (and, for the alerts a newer server may answer with, the TLS
// RFCs) give it; "unknown" for the rest.
const char* alertName(uint8_t description);
