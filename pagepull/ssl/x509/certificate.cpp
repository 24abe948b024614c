/*
 * Decodes an X.509 certificate from DER into ranges that point back into the input, and extracts
 * RSA keys from the result. decodeCertificate goes through decodeWhole, which separates the signed
 * part, the algorithm and the signature, and decodeTbs, which hands the signed fields to one
 * helper each. The helpers return 0 or an error that is passed straight up, and decodeCertificate
 * alone cleans up. The key functions at the end work later on the stored algorithm and key ranges.
 * Signatures and dates are not judged here.
 */
#include "pagepull/ssl/x509/certificate.h"

#include <cstring>
#include <new>

#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/der.h"
#include "pagepull/ssl/x509/utc_time.h"

namespace {

constexpr uint8_t kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kOid = 0x06;
constexpr uint8_t kUtcTime = 0x17, kGeneralizedTime = 0x18, kSequence = 0x30;
constexpr uint8_t kVersionTag = 0xA0, kIssuerUniqueIdTag = 0xA1, kSubjectUniqueIdTag = 0xA2;
constexpr uint8_t kExtensionsTag = 0xA3;
constexpr uint32_t kVersion1 = 0, kVersion2 = 1, kVersion3 = 2;

ByteRange rangeOf(const DerElement& element) {
    return {element.length, element.content};
}

// Splits an element's content, demanding between low and high members.
int split(const DerElement& element, DerElement* members, uint32_t low, uint32_t high,
          uint32_t* count) {
    *count = high;
    if (int result = decodeElements(element.length, element.content, members, count)) {
        return result;
    }
    return *count >= low ? 0 : errBadEncoding;
}

// SEQUENCE { OID, parameters } with at most `most` members in all.
int decodeAlgorithm(const DerElement& element, uint32_t most, AlgorithmId* algorithm) {
    if (element.tag != kSequence) return errBadEncoding;
    DerElement parts[3];
    uint32_t count;
    if (int result = split(element, parts, 1, most, &count)) return result;
    if (parts[0].tag != kOid) return errBadEncoding;
    lookupOid(parts[0].length, parts[0].content, &algorithm->oid);
    if (count >= 2) {
        algorithm->parameterTag = parts[1].tag;
        algorithm->parameters = rangeOf(parts[1]);
    }
    return 0;
}

// The version tag wraps a single INTEGER. Only 0 and 2 are accepted, meaning versions 1 and 3; 1
// gives errUnsupported.
int decodeVersion(const DerElement& element, uint32_t* version) {
    DerElement integer;
    uint32_t count;
    if (int result = split(element, &integer, 1, 1, &count)) return result;
    if (integer.tag != kInteger) return errBadEncoding;
    int result = decodeSmallInteger(integer.length, integer.content, version);
    // A number too long to decode is still a number, so it counts as an unknown version and not as
    // broken encoding.
    if (result == errIntegerTooLong) return errUnsupported;
    if (result) return result;
    return *version == kVersion1 || *version == kVersion3 ? 0 : errUnsupported;
}

// UTCTime for dates before 2050, GeneralizedTime from then on (RFC 5280 4.1.2.5).
int decodeTime(const DerElement& time, uint32_t* seconds) {
    if (time.tag == kUtcTime) return decodeUtcTime(time, seconds);
    if (time.tag == kGeneralizedTime) return decodeGeneralizedTime(time, seconds);
    return errBadEncoding;
}

int decodeValidity(const DerElement& element, Certificate* certificate) {
    if (element.tag != kSequence) return errBadEncoding;
    DerElement times[2];
    uint32_t count;
    if (int result = split(element, times, 2, 2, &count)) return result;
    if (int result = decodeTime(times[0], &certificate->notBefore)) return result;
    return decodeTime(times[1], &certificate->notAfter);
}

int decodeNameElement(const DerElement& element, Name* name) {
    if (element.tag != kSequence) return errBadEncoding;
    return decodeName(element.length, element.content, name);
}

int decodePublicKeyInfo(const DerElement& element, Certificate* certificate) {
    if (element.tag != kSequence) return errBadEncoding;
    DerElement parts[2];
    uint32_t count;
    if (int result = split(element, parts, 2, 2, &count)) return result;
    if (int result = decodeAlgorithm(parts[0], 2, &certificate->publicKeyAlgorithm)) {
        return result;
    }
    if (parts[1].tag != kBitString) return errBadEncoding;
    // The leading count of unused bits stays in the range; rsaKeyParts checks it and steps over
    // it.
    certificate->publicKey = rangeOf(parts[1]);
    return 0;
}

int decodeExtension(const DerElement& element, Extension* extension) {
    if (element.tag != kSequence) return errBadEncoding;
    DerElement parts[3];
    uint32_t count;
    if (int result = split(element, parts, 2, 3, &count)) return result;
    // The value is the last member, whether or not the optional one stands between it and the OID,
    // so it is found at count - 1.
    if (parts[0].tag != kOid || parts[count - 1].tag != kOctetString) return errBadEncoding;
    lookupOid(parts[0].length, parts[0].content, &extension->oid);
    extension->critical = count == 3;
    extension->value = rangeOf(parts[count - 1]);
    return 0;
}

// The tag wraps exactly one SEQUENCE, whose members are the extensions. They are counted first so
// that the table fits them exactly, and count then serves as the capacity for decoding.
int decodeExtensions(const DerElement& element, std::vector<Extension>* extensions) {
    DerElement list;
    uint32_t count;
    if (int result = split(element, &list, 1, 1, &count)) return result;
    if (list.tag != kSequence) return errBadEncoding;
    if (int result = countElements(list.length, list.content, &count)) return result;
    std::vector<DerElement> members(count);
    if (int result = decodeElements(list.length, list.content, members.data(), &count)) {
        return result;
    }
    extensions->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (int result = decodeExtension(members[i], &(*extensions)[i])) return result;
    }
    return 0;
}

// Reads the signed fields by position, with next shifting past the optional version. Without a
// version field, the version stays 0 from the reset in decodeCertificate.
int decodeTbs(const DerElement& tbs, Certificate* certificate) {
    DerElement fields[8];
    uint32_t count;
    if (int result = split(tbs, fields, 6, 8, &count)) return result;
    uint32_t next = 0;
    if (fields[0].tag == kVersionTag) {
        if (int result = decodeVersion(fields[0], &certificate->version)) return result;
        next = 1;
    }
    // Serial number, algorithm, issuer, validity, subject and key are required, and version 1
    // allows nothing more. A version 3 certificate with extensions has 8 fields: next is 1 and 7
    // remain. Six fields including a version leave 5, which is refused although split let them
    // pass.
    uint32_t remaining = count - next;
    if (remaining < 6 || (certificate->version == kVersion1 && remaining != 6)) {
        return errBadEncoding;
    }
    if (fields[next].tag != kInteger) return errBadEncoding;
    certificate->serialNumber = rangeOf(fields[next]);
    if (int result = decodeAlgorithm(fields[next + 1], 2, &certificate->tbsSignatureAlgorithm)) {
        return result;
    }
    if (int result = decodeNameElement(fields[next + 2], &certificate->issuer)) return result;
    if (int result = decodeValidity(fields[next + 3], certificate)) return result;
    if (int result = decodeNameElement(fields[next + 4], &certificate->subject)) return result;
    if (int result = decodePublicKeyInfo(fields[next + 5], certificate)) return result;

    // Unique IDs need version 2 or later, extensions version 3.
    for (uint32_t i = next + 6; i < count; ++i) {
        const DerElement& field = fields[i];
        if (field.tag == kIssuerUniqueIdTag && certificate->version >= kVersion2) {
            certificate->issuerUniqueId = rangeOf(field);
        } else if (field.tag == kSubjectUniqueIdTag && certificate->version >= kVersion2) {
            certificate->subjectUniqueId = rangeOf(field);
        } else if (field.tag == kExtensionsTag && certificate->version >= kVersion3) {
            if (int result = decodeExtensions(field, &certificate->extensions)) return result;
        } else {
            return errBadEncoding;
        }
    }
    return 0;
}

int decodeWhole(uint32_t length, const uint8_t* der, Certificate* certificate) {
    DerElement outer;
    uint32_t count = 1;
    if (int result = decodeElements(length, der, &outer, &count)) return result;
    // Room for one element, which must be the whole input: bytes after the certificate are not
    // accepted.
    if (count != 1 || outer.tag != kSequence) return errBadEncoding;
    DerElement parts[3];
    if (int result = split(outer, parts, 3, 3, &count)) return result;
    if (parts[0].tag != kSequence || parts[2].tag != kBitString) return errBadEncoding;
    if (int result = decodeAlgorithm(parts[1], 3, &certificate->signatureAlgorithm)) {
        return result;
    }
    // The signed bytes run from the tbsCertificate's tag to the end of its content.
    certificate->signedPart.data = outer.content;
    // The first part begins where the outer content begins, so the difference includes its header.
    // With a 4-byte header and 500 bytes of content the signed part is 504 bytes.
    certificate->signedPart.length = uint32_t(parts[0].content + parts[0].length - outer.content);
    certificate->signature = rangeOf(parts[2]);
    return decodeTbs(parts[0], certificate);
}

}  // namespace

// Resets the result, decodes, and resets it again on failure, so a caller never sees a half-filled
// certificate. The ranges refer to der, which has to stay in place while the certificate is used.
int decodeCertificate(uint32_t length, const uint8_t* der, Certificate* certificate) {
    *certificate = Certificate();
    int result;
    // The vectors of the extension list may throw; the exception becomes a result code here so
    // that callers have a single way to see failure.
    try {
        result = decodeWhole(length, der, certificate);
    } catch (const std::bad_alloc&) {
        result = errNoMemory;
    }
    if (result != 0) {
        freeCertificate(certificate);
        *certificate = Certificate();
    }
    return result;
}

void freeCertificate(Certificate* certificate) {
    freeName(&certificate->issuer);
    freeName(&certificate->subject);
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<Extension>().swap(certificate->extensions);
}

namespace {

// The modulus and public exponent of an RSA SubjectPublicKeyInfo, leading zeros dropped.
int rsaKeyParts(const AlgorithmId& algorithm, const ByteRange& publicKey, ByteRange values[2]) {
    if (algorithm.oid.id != oidRsaEncryption) return errUnsupported;
    // The first byte counts unused bits, and a DER structure fills whole bytes, so only 0 is
    // valid.
    if (publicKey.length == 0 || publicKey.data[0] != 0) return errBadEncoding;
    DerElement sequence;
    uint32_t count = 1;
    if (int result = decodeElements(publicKey.length - 1, publicKey.data + 1, &sequence, &count)) {
        // Too many elements for the space offered means that the key has the wrong shape, so the
        // overflow is reported as bad encoding.
        return result == errOverflow ? errBadEncoding : result;
    }
    if (count != 1 || sequence.tag != kSequence) return errBadEncoding;
    DerElement integers[2];
    count = 2;
    if (int result = decodeElements(sequence.length, sequence.content, integers, &count)) {
        return result == errOverflow ? errBadEncoding : result;
    }
    if (count != 2 || integers[0].tag != kInteger || integers[1].tag != kInteger) {
        return errBadEncoding;
    }
    for (int i = 0; i < 2; ++i) {
        ByteRange v = rangeOf(integers[i]);
        // DER puts a zero byte before a positive number whose top bit is set. Dropping it makes
        // the length the true size and gives bitLength the non-zero first byte it needs. A value
        // of zero ends up empty.
        while (v.length > 0 && v.data[0] == 0) {
            ++v.data;
            --v.length;
        }
        values[i] = v;
    }
    return 0;
}

// The first byte must not be zero, since __builtin_clz is undefined for 0. The builtin counts in
// 32 bits, hence the 24. For 01 00 01 it gives 31, so 7 bits are taken from 24 and 17 remain; 128
// bytes starting with 0x80 give 1024.
uint32_t bitLength(const ByteRange& value) {
    return value.length == 0 ? 0 : 8 * value.length - (__builtin_clz(value.data[0]) - 24);
}

}  // namespace

// Sets no upper limit, so a caller can name the size of a key that extractRsaKey would refuse.
int rsaKeyBits(const AlgorithmId& algorithm, const ByteRange& publicKey, uint32_t* bits) {
    ByteRange values[2];
    if (int result = rsaKeyParts(algorithm, publicKey, values)) return result;
    *bits = bitLength(values[0]);
    return 0;
}

int extractRsaKey(const AlgorithmId& algorithm, const ByteRange& publicKey, RsaPublicKey* key) {
    ByteRange values[2];
    if (int result = rsaKeyParts(algorithm, publicKey, values)) return result;
    // Both lengths are checked before the copies below, whose target offsets would otherwise run
    // below zero.
    if (values[0].length > kRsaMaxLength || values[1].length > kRsaMaxLength) {
        return errUnsupported;
    }
    std::memset(key, 0, sizeof *key);
    // Numbers are big-endian and right-aligned in fixed fields, with zeros in front. A 3-byte
    // exponent fills the last 3 bytes of its field.
    std::memcpy(key->modulus + kRsaMaxLength - values[0].length, values[0].data, values[0].length);
    std::memcpy(key->exponent + kRsaMaxLength - values[1].length, values[1].data, values[1].length);
    key->bits = bitLength(values[0]);
    return 0;
}
