#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/md2.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/crypto/sha256.h"
#include "pagepull/ssl/crypto/sha512.h"

// The digests that certificate signatures name, chosen by kind. MD2 and MD5 keep their old
// numbers; the SHA kinds are numbered by their digest's bits.
enum DigestKind : int {
    digestMd2 = 3,
    digestMd5 = 5,
    digestSha1 = 160,
    digestSha256 = 256,
    digestSha384 = 384,
    digestSha512 = 512,
};

struct DigestContext {
    int kind;
    union {
        Md2Context md2;
        Md5Context md5;
        Sha1Context sha1;
        Sha256Context sha256;
        Sha512Context sha512;  // also SHA-384
    };
};

constexpr size_t kMaxDigestLength = 64;

// The digest's length in bytes; 0 for an unknown kind.
size_t digestLength(int kind);

int digestInit(DigestContext& ctx, int kind);  // cryptoUnknownDigest for other kinds
int digestUpdate(DigestContext& ctx, const uint8_t* data, size_t length);
// Writes digestLength(kind) bytes.
int digestFinal(DigestContext& ctx, uint8_t digest[kMaxDigestLength]);
