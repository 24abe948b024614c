#pragma once

// Result codes of the primitives; 0 is success. The SSL engine maps every other value to its
// own crypto failure.
enum CryptoResult : int {
    cryptoOk = 0,
    cryptoDataError = 1025,      // input not below the modulus, bad padding, no prime found
    cryptoUnknownDigest = 1026,  // digest kind that digest.h does not know
    cryptoLengthError = 1030,    // input too long for the modulus, output of the wrong length
    cryptoNotSeeded = 1032,      // random generator has not had 256 bytes of seed yet
    cryptoSignatureUnreadable = 1034,
    cryptoSignatureMismatch = 1035,
};
