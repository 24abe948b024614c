// SHA-256, SHA-384 and SHA-512 on the examples of FIPS 180-4.

#include <gtest/gtest.h>

#include <string>

#include "pagepull/ssl/crypto/sha256.h"
#include "pagepull/ssl/crypto/sha512.h"
#include "tests/pagepull/ssl/hex.h"

namespace {

// SHA-256, SHA-384 and SHA-512 of the message as hex, blank between.
std::string Sha2Digests(const Bytes& message) {
    Sha256Context ctx256;
    // SHA-384 and SHA-512 share a context type, an update call and a final call. They part only in
    // the init call and in the length handed to the final call, 48 or 64 bytes, so each context
    // must have its own init before any update.
    sha256Init(ctx256);
    sha256Update(ctx256, message.data(), message.size());
    uint8_t d256[kSha256Length];
    sha256Final(ctx256, d256);
    Sha512Context ctx384, ctx512;
    sha384Init(ctx384);
    sha512Init(ctx512);
    sha512Update(ctx384, message.data(), message.size());
    sha512Update(ctx512, message.data(), message.size());
    uint8_t d384[kSha384Length], d512[kSha512Length];
    sha512Final(ctx384, d384, sizeof d384);
    sha512Final(ctx512, d512, sizeof d512);
    return ToHex(d256, sizeof d256) + " " + ToHex(d384, sizeof d384) + " " +
           ToHex(d512, sizeof d512);
}

TEST(Sha2, Fips180Examples) {
    // Three bytes pad to a single block in all three hashes. The expected text is 64, 96 and 128
    // hex digits with a blank after the first two.
    const Bytes abc = {'a', 'b', 'c'};
    EXPECT_EQ(Sha2Digests(abc),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad "
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
              "8086072ba1e7cc2358baeca134c825a7 "
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

}  // namespace
