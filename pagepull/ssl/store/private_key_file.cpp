/*
 * Loads an RSA private key from a password-encrypted PKCS #8 file. The file is read into one stack
 * buffer, where the DER wrapper is taken apart, the key data decrypted in place, its padding
 * checked and the inner key decoded into fixed-size fields. The DER elements point into that
 * buffer, so it must outlive every decoding step. It is wiped before loadPrivateKey returns, and a
 * failed load leaves the key wiped too.
 */
#include "pagepull/ssl/store/private_key_file.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <string>

#include "pagepull/ssl/crypto/des.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/store/file_start.h"
#include "pagepull/ssl/x509/chain.h"
#include "pagepull/ssl/x509/der.h"

namespace {

// An encrypted key of 4096 bits takes some 2400 bytes.
constexpr size_t kMaxFile = 4095;
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kSequence = 0x30;
constexpr uint32_t kDesBlock = 8;
// The version, modulus, two exponents, two primes, their two exponents and the coefficient.
constexpr uint32_t kRsaKeyIntegers = 9;

// The members of a SEQUENCE, at least `least` and at most `most` of them.
int sequenceMembers(const DerElement& sequence, DerElement* members, uint32_t least,
                    uint32_t most) {
    if (sequence.tag != kSequence) return errBadEncoding;
    // Goes in as the room in members and comes back as the number found; more members than that
    // make decodeElements fail.
    uint32_t count = most;
    if (int result = decodeElements(sequence.length, sequence.content, members, &count)) {
        return result;
    }
    return count >= least ? 0 : errBadEncoding;
}

// The only member of bytes, which must be a SEQUENCE.
int soleSequence(uint32_t length, const uint8_t* bytes, DerElement* sequence) {
    uint32_t count = 1;
    if (int result = decodeElements(length, bytes, sequence, &count)) return result;
    return count == 1 && sequence->tag == kSequence ? 0 : errBadEncoding;
}

// Salt and data are views into the file's bytes, not copies.
struct EncryptedKey {
    DerElement salt;
    uint32_t iterations;
    DerElement data;
};

// Walks down the nesting: the outer SEQUENCE holds a name and a wrapper, the wrapper an algorithm
// and the encrypted data, the algorithm an identifier and its parameters, and these the salt and
// the iteration count.
int decodeEncryptedKey(uint32_t length, const uint8_t* bytes, EncryptedKey* out) {
    DerElement outer, wrapper[2], info[2], algorithm[2], params[2];
    if (int result = soleSequence(length, bytes, &outer)) return result;
    if (int result = sequenceMembers(outer, wrapper, 2, 2)) return result;
    if (int result = sequenceMembers(wrapper[1], info, 2, 2)) return result;
    if (int result = sequenceMembers(info[0], algorithm, 2, 2)) return result;
    if (int result = sequenceMembers(algorithm[1], params, 2, 2)) return result;
    if (params[0].tag != kOctetString || params[1].tag != kInteger || info[1].tag != kOctetString) {
        return errBadEncoding;
    }
    if (int result = decodeSmallInteger(params[1].length, params[1].content, &out->iterations)) {
        return result;
    }
    out->salt = params[0];
    out->data = info[1];
    // A count of 0 is refused because decrypt hashes at least once and would treat it like 1.
    return out->iterations > 0 ? 0 : errBadEncoding;
}

// PBKDF1 with MD5 (PKCS #5 v1.5): the first half of the digest is the DES key, the second
// the IV. Decrypts data in place.
void decrypt(const char* password, const EncryptedKey& key, uint8_t* data) {
    uint8_t digest[kMd5Length];
    Md5Context md5Context;
    md5Init(md5Context);
    md5Update(md5Context, reinterpret_cast<const uint8_t*>(password), std::strlen(password));
    md5Update(md5Context, key.salt.content, key.salt.length);
    md5Final(md5Context, digest);
    // The digest over password and salt is the first iteration, so the loop starts at 1: a count
    // of 3 hashes twice more.
    for (uint32_t i = 1; i < key.iterations; ++i) md5(digest, sizeof digest, digest);
    desSetOddParity(digest);
    DesSchedule schedule;
    desKeySchedule(digest, schedule);
    // The length must be a multiple of 8, which decodeFile checks before it calls this.
    desCbc(data, data, key.data.length, schedule, digest + kDesBlock, false);
    // The schedule and the digest would both give away the key, so neither is left on the stack.
    secureWipeObject(schedule);
    secureWipeObject(digest);
}

// The plaintext's length without its padding, or 0 when the padding is wrong.
uint32_t unpaddedLength(const uint8_t* plain, uint32_t length) {
    // The plaintext must begin as a SEQUENCE, which catches most wrong passwords early. It also
    // keeps 0 free as the error value: a lone block of padding would begin with 8, not with the
    // SEQUENCE tag.
    if (length == 0 || plain[0] != kSequence) return 0;
    uint8_t pad = plain[length - 1];
    if (pad < 1 || pad > kDesBlock) return 0;
    // Each padding byte holds the padding's length: 16 bytes ending in 3, 3, 3 leave 13. Since the
    // caller passes at least one 8-byte block, the index cannot fall below zero.
    for (uint32_t i = 1; i <= pad; ++i) {
        if (plain[length - i] != pad) return 0;
    }
    return length - pad;
}

// An unsigned INTEGER right-aligned into a zeroed field.
int copyInteger(const DerElement& integer, uint8_t* field, size_t size) {
    // DER puts a zero byte before a value whose top bit is set, so a 1024-bit modulus arrives as
    // 129 bytes; without the zeros it is measured at its true 128.
    const uint8_t* value = integer.content;
    uint32_t length = integer.length;
    while (length > 0 && value[0] == 0) ++value, --length;
    if (length > size) return errUnsupported;
    std::memcpy(field + size - length, value, length);
    return 0;
}

int decodeRsaKey(uint32_t length, const uint8_t* plain, RsaPrivateKey& key) {
    DerElement info, infoMembers[4], rsa, v[kRsaKeyIntegers];
    if (int result = soleSequence(length, plain, &info)) return result;
    // Version, algorithm and the key's OCTET STRING, with optional attributes as a fourth member.
    if (int result = sequenceMembers(info, infoMembers, 3, 4)) return result;
    const DerElement& octets = infoMembers[2];
    if (octets.tag != kOctetString) return errBadEncoding;
    if (int result = soleSequence(octets.length, octets.content, &rsa)) return result;
    if (int result = sequenceMembers(rsa, v, kRsaKeyIntegers, kRsaKeyIntegers)) return result;
    for (const DerElement& integer : v) {
        if (integer.tag != kInteger) return errBadEncoding;
    }
    // Must stay in the order of the integers in the file; v[0], the version, has no field, hence
    // the i + 1 below.
    uint8_t* const fields[] = {key.modulus,          key.publicExponent, key.exponent,
                               key.prime[0],         key.prime[1],       key.primeExponent[0],
                               key.primeExponent[1], key.coefficient};
    for (size_t i = 0; i < std::size(fields); ++i) {
        // The modulus and both exponents have full-length fields, the five values that belong to
        // the primes shorter ones.
        size_t size = i < 3 ? kRsaMaxLength : kRsaPrimeLength;
        if (int result = copyInteger(v[i + 1], fields[i], size)) return result;
    }
    size_t first = 0;
    while (first < kRsaMaxLength && key.modulus[first] == 0) ++first;
    // A modulus of zero has no top byte, so it must be refused before the next line reads one.
    if (first == kRsaMaxLength) return errBadEncoding;
    // Counts from the highest set bit: 128 significant bytes starting with 0x80 give 1024 bits,
    // starting with 0x7F 1023.
    key.bits = uint32_t(8 * (kRsaMaxLength - first) - std::countl_zero(key.modulus[first]));
    if (key.bits < kMinKeyBits) {
        return failBecause(errUnsupported, "the private key has " + std::to_string(key.bits) +
                                               " bits; at least " + std::to_string(kMinKeyBits) +
                                               " are needed");
    }
    return 0;
}

int decodeFile(const char* password, uint8_t* bytes, uint32_t length, RsaPrivateKey& key) {
    EncryptedKey encrypted;
    if (int result = decodeEncryptedKey(length, bytes, &encrypted)) return result;
    uint32_t size = encrypted.data.length;
    // CBC decrypts whole 8-byte blocks only.
    if (size == 0 || size % kDesBlock != 0) return errCrypto;
    // The content lies in our own buffer, so it is decrypted where it is.
    uint8_t* data = bytes + (encrypted.data.content - bytes);
    decrypt(password, encrypted, data);
    uint32_t plainLength = unpaddedLength(data, size);
    // A wrong password normally shows up here, as plaintext with a bad start or bad padding.
    if (plainLength == 0) return errCrypto;
    return decodeRsaKey(plainLength, data, key);
}

}  // namespace

int loadPrivateKey(const std::string& path, const char* password, RsaPrivateKey& key) {
    // Clearing first gives copyInteger the zeroed fields it relies on, and leaves no old key
    // behind when the file cannot be read.
    secureWipeObject(key);
    // The extra byte tells a file that is too long from one of exactly kMaxFile bytes.
    uint8_t bytes[kMaxFile + 1];
    size_t length;
    if (!readFileStart(path, bytes, sizeof bytes, &length) || length == 0 || length > kMaxFile) {
        secureWipeObject(bytes);
        return errIo;
    }
    int result = decodeFile(password, bytes, uint32_t(length), key);
    // After decryption in place the buffer holds the plain key, so it is wiped on success as well.
    secureWipeObject(bytes);
    // Decoding may have filled some of the fields before it failed.
    if (result != 0) secureWipeObject(key);
    return result;
}
