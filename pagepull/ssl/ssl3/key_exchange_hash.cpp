/*
 * Digests both randoms and the parameters into the 36 bytes that sendRsaKeyExchange signs.
 */
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/ssl3/ssl3.h"

void hashKeyExchangeParams(const SslContext& ctx, const uint8_t* params, uint32_t length,
                           uint8_t out[kKeyExchangeHashLength]) {
    Md5Context md5;
    md5Init(md5);
    md5Update(md5, ctx.clientRandom, kRandomLength);
    md5Update(md5, ctx.serverRandom, kRandomLength);
    md5Update(md5, params, length);
    md5Final(md5, out);
    Sha1Context sha;
    sha1Init(sha);
    sha1Update(sha, ctx.clientRandom, kRandomLength);
    sha1Update(sha, ctx.serverRandom, kRandomLength);
    sha1Update(sha, params, length);
    // The 20 bytes of SHA-1 follow the 16 of MD5 and fill out exactly.
    sha1Final(sha, out + kMd5Length);
}
