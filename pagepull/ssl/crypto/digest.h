#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/md2.h"
#include "pagepull/ssl/crypto/md5.h"

// The digests that certificate signatures name, chosen by kind.
enum DigestKind : int { digestMd2 = 3, digestMd5 = 5 };

struct DigestContext {
    int kind;
    union {
        Md2Context md2;
        Md5Context md5;
    };
};

constexpr size_t kDigestLength = 16;

int digestInit(DigestContext& ctx, int kind);  // cryptoUnknownDigest for other kinds
int digestUpdate(DigestContext& ctx, const uint8_t* data, size_t length);
int digestFinal(DigestContext& ctx, uint8_t digest[kDigestLength]);
