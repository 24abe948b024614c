/*
 * Gives the digests one interface by switching on a kind. digestInit records the kind in the
 * context, and digestUpdate and digestFinal follow it to the matching union member, so a context
 * must be initialised before either is called. Only the member that belongs to the recorded kind
 * holds meaningful state.
 */
#include "pagepull/ssl/crypto/digest.h"

#include "pagepull/ssl/crypto/crypto_result.h"

size_t digestLength(int kind) {
    switch (kind) {
        case digestMd2:
            return kMd2Length;
        case digestMd5:
            return kMd5Length;
        case digestSha1:
            return kSha1Length;
        case digestSha256:
            return kSha256Length;
        case digestSha384:
            return kSha384Length;
        case digestSha512:
            return kSha512Length;
        default:
            return 0;
    }
}

int digestInit(DigestContext& ctx, int kind) {
    // Stored even when the kind is unknown, so that later update and final calls on this context
    // also return cryptoUnknownDigest and leave the union alone.
    ctx.kind = kind;
    switch (kind) {
        case digestMd2:
            md2Init(ctx.md2);
            return cryptoOk;
        case digestMd5:
            md5Init(ctx.md5);
            return cryptoOk;
        case digestSha1:
            sha1Init(ctx.sha1);
            return cryptoOk;
        case digestSha256:
            sha256Init(ctx.sha256);
            return cryptoOk;
        case digestSha384:
            // SHA-384 shares the SHA-512 context and update; it differs in its starting state here
            // and in the length asked for in digestFinal.
            sha384Init(ctx.sha512);
            return cryptoOk;
        case digestSha512:
            sha512Init(ctx.sha512);
            return cryptoOk;
        default:
            return cryptoUnknownDigest;
    }
}

// May be called repeatedly between init and final; the data is hashed as one continuous message.
int digestUpdate(DigestContext& ctx, const uint8_t* data, size_t length) {
    switch (ctx.kind) {
        case digestMd2:
            md2Update(ctx.md2, data, length);
            return cryptoOk;
        case digestMd5:
            md5Update(ctx.md5, data, length);
            return cryptoOk;
        case digestSha1:
            sha1Update(ctx.sha1, data, length);
            return cryptoOk;
        case digestSha256:
            sha256Update(ctx.sha256, data, length);
            return cryptoOk;
        case digestSha384:
        case digestSha512:
            sha512Update(ctx.sha512, data, length);
            return cryptoOk;
        default:
            return cryptoUnknownDigest;
    }
}

int digestFinal(DigestContext& ctx, uint8_t digest[kMaxDigestLength]) {
    switch (ctx.kind) {
        case digestMd2:
            md2Final(ctx.md2, digest);
            return cryptoOk;
        case digestMd5:
            md5Final(ctx.md5, digest);
            return cryptoOk;
        case digestSha1:
            sha1Final(ctx.sha1, digest);
            return cryptoOk;
        case digestSha256:
            sha256Final(ctx.sha256, digest);
            return cryptoOk;
        case digestSha384:
        case digestSha512:
            // The recorded kind decides how much is written: 48 bytes for SHA-384, 64 for SHA-512.
            sha512Final(ctx.sha512, digest, digestLength(ctx.kind));
            return cryptoOk;
        default:
            return cryptoUnknownDigest;
    }
}
