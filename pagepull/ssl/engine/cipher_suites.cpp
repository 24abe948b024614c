/*
 * Puts the hashes and ciphers behind tables of function pointers, so that code handling records
 * need not know which algorithm is in use. Small adapters turn the typed MD5, SHA-1 and RC4 calls
 * into the shapes HashKind and CipherKind ask for, and each suite row points at one hash and one
 * cipher. The null kinds have real functions too, so they can be called without a test for null.
 */
#include "pagepull/ssl/engine/cipher_suites.h"

#include <cstring>

#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/rc4.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// Stack buffers are sized by these limits, so a context that outgrew them would overrun; the build
// stops instead.
static_assert(sizeof(Md5Context) <= kMaxHashContext && sizeof(Sha1Context) <= kMaxHashContext);
static_assert(kSha1Length <= kMaxDigest);

// Each hash kind gets a copy with its own context size built in. Both lengths must equal it
// exactly, so the null kind's copyContext<0> accepts only two zero lengths.
template <uint32_t Size>
int copyContext(const void* source, uint32_t sourceSize, void* target, uint32_t targetSize) {
    if (sourceSize != Size || targetSize != Size) return errProtocol;
    std::memcpy(target, source, Size);
    return 0;
}

void nullInit(void*) {}
void nullUpdate(void*, uint32_t, const uint8_t*) {}
// Leaves the digest buffer untouched, in keeping with the null kind's digest size of 0.
void nullFinal(void*, uint8_t*) {}

void md5InitOp(void* c) {
    md5Init(*static_cast<Md5Context*>(c));
}
// Empty content may come without a pointer.
void md5UpdateOp(void* c, uint32_t length, const uint8_t* bytes) {
    if (length > 0) md5Update(*static_cast<Md5Context*>(c), bytes, length);
}
void md5FinalOp(void* c, uint8_t* digest) {
    md5Final(*static_cast<Md5Context*>(c), digest);
}
void sha1InitOp(void* c) {
    sha1Init(*static_cast<Sha1Context*>(c));
}
void sha1UpdateOp(void* c, uint32_t length, const uint8_t* bytes) {
    if (length > 0) sha1Update(*static_cast<Sha1Context*>(c), bytes, length);
}
void sha1FinalOp(void* c, uint8_t* digest) {
    sha1Final(*static_cast<Sha1Context*>(c), digest);
}

int nullCipherInit(SslContext&, const uint8_t*, const uint8_t*, BufferRecord* cipher) {
    *cipher = BufferRecord{};
    return 0;
}
void copyBytes(BufferRecord&, uint32_t length, const uint8_t* source, uint8_t* target) {
    // In-place calls have nothing to move; memmove also allows buffers that partly overlap.
    if (source != target) std::memmove(target, source, length);
}
void nullCipherFree(SslContext&, BufferRecord* cipher) {
    *cipher = BufferRecord{};
}

// Both RC4 kinds take 16 key bytes; the export kind derives them from 5 secret ones.
int rc4Init(SslContext& ctx, const uint8_t* key, const uint8_t*, BufferRecord* cipher) {
    if (int result = allocBuffer(ctx, *cipher, sizeof(Rc4State))) return result;
    rc4SetKey(key, 16, *reinterpret_cast<Rc4State*>(cipher->pointer));
    return 0;
}
void rc4Apply(BufferRecord& cipher, uint32_t length, const uint8_t* source, uint8_t* target) {
    // rc4Crypt works in place on the target, so the bytes are moved there first. RC4 XORs with a
    // key stream, which makes encrypting and decrypting the same operation. Each call moves the
    // stream on, so data must pass through in order and each direction needs a state of its own.
    if (source != target) std::memmove(target, source, length);
    rc4Crypt(target, length, *reinterpret_cast<Rc4State*>(cipher.pointer));
}
void rc4Free(SslContext& ctx, BufferRecord* cipher) {
    freeBuffer(ctx, *cipher);
}

}  // namespace

const HashKind kHashNull = {0, 0, 0, nullInit, nullUpdate, nullFinal, copyContext<0>};
// The third value is the pad length of the SSL 3.0 MAC: 48 bytes for MD5, 40 for SHA-1.
const HashKind kHashMd5 = {sizeof(Md5Context),
                           kMd5Length,
                           48,
                           md5InitOp,
                           md5UpdateOp,
                           md5FinalOp,
                           copyContext<sizeof(Md5Context)>};
const HashKind kHashSha1 = {sizeof(Sha1Context),
                            kSha1Length,
                            40,
                            sha1InitOp,
                            sha1UpdateOp,
                            sha1FinalOp,
                            copyContext<sizeof(Sha1Context)>};

const CipherKind kCipherNull = {0, 0, 0, 0, nullCipherInit, copyBytes, copyBytes, nullCipherFree};
const CipherKind kCipherRc4_128 = {16, 16, 0, 0, rc4Init, rc4Apply, rc4Apply, rc4Free};
const CipherKind kCipherRc4_40 = {16, 5, 0, 0, rc4Init, rc4Apply, rc4Apply, rc4Free};

// Strongest first: a client offers them in this order.
const CipherSuite kSuites[4] = {
    {0x0004, false, kxRsa, &kHashMd5, &kCipherRc4_128, "RC4-MD5"},
    {0x0003, true, kxRsaExport, &kHashMd5, &kCipherRc4_40, "EXP-RC4-MD5"},
    {0x0018, false, kxDhAnon, &kHashMd5, &kCipherRc4_128, "ADH-RC4-MD5"},
    {0x0001, true, kxRsa, &kHashMd5, &kCipherNull, "NULL-MD5"},
};
const CipherSuite kSuiteNone = {0x0000, true, kxNone, &kHashNull, &kCipherNull, "NULL-NULL"};

std::string enabledSuiteNames(uint8_t disabledSuites) {
    std::string names;
    // Taken by reference because suiteEnabled works out the row from the address; a copy would
    // give a meaningless index.
    for (const CipherSuite& suite : kSuites) {
        // Mask bits go by row position, so reordering kSuites changes what a mask means. With
        // 0x0C, bits 2 and 3 are set and the result is "RC4-MD5, EXP-RC4-MD5".
        if (!suiteEnabled(disabledSuites, suite)) continue;
        if (!names.empty()) names += ", ";
        names += suite.name;
    }
    return names;
}

// Ignores the disabled mask, so a caller choosing a suite must also ask suiteEnabled. Number
// 0x0000 gives null, as kSuiteNone is not in the table.
const CipherSuite* findSuite(uint16_t number) {
    for (const CipherSuite& suite : kSuites) {
        if (suite.number == number) return &suite;
    }
    return nullptr;
}

bool kxHasServerCertificate(uint8_t kind) {
    return kind != kxNone && kind != kxDhAnon && kind != 12;
}

bool kxExpectsServerKeyExchange(uint8_t kind) {
    // Kinds 11 and 12 answer false, matching kxHasServerCertificate: only a message that follows a
    // certificate counts.
    return kind == kxRsaExport || (kind >= 7 && kind <= 10) || kind == 13;
}
