/*
 * Computes the checksums that protect records in SSL 3.0 and SSL 2.0, and compares them. Both work
 * through a HashKind on a stack context, with the sequence number mixed in so that a repeated or
 * reordered record does not match. The caller supplies the sequence and advances it after each
 * record.
 */
#include "pagepull/ssl/engine/record_mac.h"

#include "pagepull/ssl/crypto/wipe.h"

namespace {

// The MAC pads of RFC 6101: 48 bytes each, of which SHA-1 uses 40.
constexpr uint8_t kPad1[48] = {
    0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
    0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
    0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36};
constexpr uint8_t kPad2[48] = {
    0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C,
    0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C,
    0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C};

// Fills from the last byte backwards and drops whatever does not fit.
void putBigEndian(uint8_t* out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = uint8_t(value);
}

}  // namespace

void computeMac3(const HashKind& hash, const uint8_t* secret, uint32_t sequenceHigh,
                 uint32_t sequenceLow, uint8_t type, uint32_t length, const uint8_t* content,
                 uint8_t* digest) {
    // Aligned because the hash functions cast these raw bytes to their own context types.
    alignas(8) uint8_t context[kMaxHashContext];
    uint8_t header[11];
    putBigEndian(header, sequenceHigh, 4);
    putBigEndian(header + 4, sequenceLow, 4);
    header[8] = type;
    // Completes 8 sequence bytes, 1 type byte and 2 length bytes. Sequence 258, type 22 and length
    // 300 give 00 00 00 00 00 00 01 02 16 01 2C. The length counts content only, without MAC or
    // padding.
    putBigEndian(header + 9, length, 2);
    uint8_t inner[kMaxDigest];
    hash.init(context);
    hash.update(context, hash.digestSize, secret);
    hash.update(context, hash.padLength, kPad1);
    hash.update(context, sizeof header, header);
    hash.update(context, length, content);
    hash.final(context, inner);
    // The same context starts afresh for the outer hash, which is possible because the inner
    // digest is already saved.
    hash.init(context);
    hash.update(context, hash.digestSize, secret);
    hash.update(context, hash.padLength, kPad2);
    hash.update(context, hash.digestSize, inner);
    hash.final(context, digest);
    secureWipeObject(inner);
}

void computeMac2(const HashKind& hash, const uint8_t* secret, uint32_t secretLength,
                 const uint8_t* content, uint32_t length, uint32_t sequence, uint8_t* digest) {
    alignas(8) uint8_t context[kMaxHashContext];
    uint8_t number[4];
    // Only a 32-bit sequence goes in, after the content; the SSL 3.0 form puts its 64 bits before
    // it.
    putBigEndian(number, sequence, 4);
    hash.init(context);
    hash.update(context, secretLength, secret);
    hash.update(context, length, content);
    hash.update(context, sizeof number, number);
    hash.final(context, digest);
}

bool digestsEqual(const uint8_t* a, const uint8_t* b, uint32_t length) {
    uint8_t difference = 0;
    // A bit once set stays set: 0x0F against 0x0E leaves 1, whatever follows. Zero length compares
    // equal.
    for (uint32_t i = 0; i < length; ++i) difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}
