#pragma once

// Result codes of the SSL engine and its certificate code; 0 is success.
enum SslResult : int {
    errNoMemory = -7000,
    errUnsupported = -6999,
    errOverflow = -6998,  // a DER element holds more members than the caller accepts
    errCrypto = -6997,
    errProtocol = -6996,
    errNegotiation = -6995,
    errFatalAlert = -6994,
    errWouldBlock = -6993,
    errIo = -6992,
    errSessionNotFound = -6991,
    errClosedGracefully = -6990,
    errClosedAbort = -6989,
    errBadEncoding = -6988,
    errIntegerTooLong = -6987,
    errCertRejected = -6986,
    errNameMismatch = -6985,
};
