/*
 * Turns a certificate's extension list into the flags that checkLeafUse and certificateNamesHost
 * test. readExtensions picks a reader by the extension's number, and the reader unwraps the value,
 * checks its structure and records what it found in the one CertificateExtensions they all fill.
 * The readers only report success or failure; readExtensions turns a failure into errCertRejected
 * with a reason naming the extension and the subject. After a refusal the result may be partly
 * filled, so it must not be used.
 */
#include "pagepull/ssl/x509/extensions.h"

#include <cstring>
#include <string>
#include <vector>

#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/der.h"

namespace {

constexpr uint8_t kBoolean = 0x01, kInteger = 0x02, kBitString = 0x03, kOid = 0x06;
constexpr uint8_t kSequence = 0x30;

// 2.5.29.x, and the purposes of 1.3.6.1.5.5.7.3.x.
constexpr uint8_t kExtensionArc[] = {0x55, 0x1D};
// These numbers also serve as bit positions in readExtensions' 64-bit seen mask, so one added here
// must stay below 64.
constexpr uint8_t kBasicConstraints = 19, kKeyUsage = 15, kExtendedKeyUsage = 37;
constexpr uint8_t kSubjectAltName = 17;
constexpr uint8_t kPurposeArc[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03};
constexpr uint8_t kServerAuth = 1, kClientAuth = 2;
constexpr uint8_t kAnyExtendedKeyUsage[] = {0x55, 0x1D, 0x25, 0x00};

// The last arc of 2.5.29.x, or 0 for any other identifier.
uint8_t extensionNumber(const OidRef& oid) {
    // 55 1D 13 gives 0x13, 19, which is basicConstraints. The length test comes first, so the
    // comparison and the read of the third byte stay within the identifier.
    if (oid.length != 3 || std::memcmp(oid.bytes, kExtensionArc, 2) != 0) return 0;
    return oid.bytes[2];
}

bool isPurpose(const DerElement& oid, uint8_t purpose) {
    // Seven bytes of arc plus one for the purpose: the exact length keeps a longer identifier with
    // the same beginning from matching.
    return oid.length == sizeof kPurposeArc + 1 &&
           std::memcmp(oid.content, kPurposeArc, sizeof kPurposeArc) == 0 &&
           oid.content[sizeof kPurposeArc] == purpose;
}

// The one member of bytes, which must carry `tag`.
bool soleElement(const ByteRange& bytes, uint8_t tag, DerElement* element) {
    // Room for one element makes a second one fail with errOverflow, while empty input succeeds
    // with a count of 0 and is caught by the count test. The tag is read last because only then is
    // the element filled.
    uint32_t count = 1;
    return decodeElements(bytes.length, bytes.data, element, &count) == 0 && count == 1 &&
           element->tag == tag;
}

// BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER OPTIONAL }
bool readBasicConstraints(const ByteRange& value, CertificateExtensions* out) {
    // Both members are optional, so next moves past each one that is present. 30 06 01 01 FF 02 01
    // 00 gives an authority with path length 0; an empty SEQUENCE leaves isCa false and is still
    // valid.
    DerElement sequence, members[2];
    if (!soleElement(value, kSequence, &sequence)) return false;
    uint32_t count = 2;
    if (decodeElements(sequence.length, sequence.content, members, &count) != 0) return false;
    uint32_t next = 0;
    if (next < count && members[next].tag == kBoolean) {
        if (members[next].length != 1) return false;
        out->isCa = members[next].content[0] != 0;
        ++next;
    }
    if (next < count) {
        const DerElement& length = members[next];
        // The sign bit has to be refused here because decodeSmallInteger reads unsigned: a content
        // of FF, which is -1, would otherwise become a path length of 255.
        if (length.tag != kInteger || length.length == 0 || (length.content[0] & 0x80) != 0) {
            return false;
        }
        if (decodeSmallInteger(length.length, length.content, &out->pathLength) != 0) {
            return false;
        }
        // Kept apart from the value because a path length of 0 is a real limit, unlike an absent
        // one.
        out->hasPathLength = true;
        ++next;
    }
    out->hasBasicConstraints = true;
    // An INTEGER followed by another member, such as a BOOLEAN in the wrong order, leaves next at
    // 1 with count at 2 and is refused.
    return next == count;
}

// KeyUsage ::= BIT STRING, at least one bit set.
bool readKeyUsage(const ByteRange& value, CertificateExtensions* out) {
    DerElement bits;
    // The first content byte counts the unused bits, at most 7, and one or two bytes of flags
    // follow it.
    if (!soleElement(value, kBitString, &bits) || bits.length < 2 || bits.length > 3 ||
        bits.content[0] > 7) {
        return false;
    }
    uint16_t usage = 0;
    for (uint32_t i = 1; i < bits.length; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            // BIT STRING bits count from the top of each byte, while keyUsage counts from its
            // lowest bit. Content 05 A0 sets bits 0 and 2, so usage becomes 5: digitalSignature
            // and keyEncipherment. A second flag byte of 80 sets bit 8.
            if (bits.content[i] & (0x80 >> bit)) usage |= uint16_t(1u << (8 * (i - 1) + bit));
        }
    }
    out->hasKeyUsage = true;
    out->keyUsage = usage;
    return usage != 0;
}

// Every member of an element's content.
bool members(const DerElement& element, std::vector<DerElement>* out) {
    // The first pass finds the size and the second fills the vector, so the number of members
    // needs no fixed limit.
    uint32_t count = 0;
    if (countElements(element.length, element.content, &count) != 0) return false;
    out->resize(count);
    return decodeElements(element.length, element.content, out->data(), &count) == 0;
}

// ExtKeyUsageSyntax ::= SEQUENCE SIZE (1..MAX) OF KeyPurposeId
bool readExtendedKeyUsage(const ByteRange& value, CertificateExtensions* out) {
    DerElement sequence;
    std::vector<DerElement> purposes;
    if (!soleElement(value, kSequence, &sequence) || !members(sequence, &purposes) ||
        purposes.empty()) {
        return false;
    }
    for (const DerElement& purpose : purposes) {
        if (purpose.tag != kOid || purpose.length == 0) return false;
        // The flags accumulate over the whole list, so the order of purposes doesn't matter. A
        // purpose that matches none of the three is accepted but sets nothing, and
        // hasExtendedKeyUsage then still restricts the certificate.
        out->serverAuth |= isPurpose(purpose, kServerAuth);
        out->clientAuth |= isPurpose(purpose, kClientAuth);
        out->anyExtendedKeyUsage |=
            purpose.length == sizeof kAnyExtendedKeyUsage &&
            std::memcmp(purpose.content, kAnyExtendedKeyUsage, purpose.length) == 0;
    }
    out->hasExtendedKeyUsage = true;
    return true;
}

// GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName; each name a context-tagged element.
bool readSubjectAltName(const ByteRange& value, CertificateExtensions* out) {
    DerElement sequence;
    std::vector<DerElement> names;
    if (!soleElement(value, kSequence, &sequence) || !members(sequence, &names) || names.empty()) {
        return false;
    }
    for (const DerElement& name : names) {
        // The top two bits of the tag give its class, and 10 is context-specific: 0x82 passes,
        // 0x30 does not.
        if ((name.tag & 0xC0) != 0x80) return false;
    }
    out->hasSubjectAltName = true;
    // Only the range of the names is recorded; altNames in host_match.cpp splits it again when a
    // host is compared.
    out->subjectAltNames = {sequence.length, sequence.content};
    return true;
}

std::string named(const Certificate& certificate) {
    return "'" + nameText(certificate.subject) + "'";
}

}  // namespace

int readExtensions(const Certificate& certificate, CertificateExtensions* out) {
    *out = CertificateExtensions();
    // One bit per extension number already met. It needs 64 bits because extendedKeyUsage is
    // number 37.
    uint64_t seen = 0;
    for (const Extension& extension : certificate.extensions) {
        const uint8_t number = extensionNumber(extension.oid);
        const std::string oid = oidText(extension.oid.length, extension.oid.bytes);
        bool known = true, decoded = false;
        switch (number) {
            case kBasicConstraints:
                decoded = readBasicConstraints(extension.value, out);
                break;
            case kKeyUsage:
                decoded = readKeyUsage(extension.value, out);
                break;
            case kExtendedKeyUsage:
                decoded = readExtendedKeyUsage(extension.value, out);
                break;
            case kSubjectAltName:
                decoded = readSubjectAltName(extension.value, out);
                break;
            default:
                known = false;
        }
        if (!known) {
            // An extension that isn't understood may be ignored only when it isn't critical. It is
            // skipped before the duplicate test, so repeats of it are not noticed.
            if (!extension.critical) continue;
            return failBecause(errCertRejected, "critical extension " + oid + " in " +
                                                    named(certificate) + " is not understood");
        }
        // Tested before decoded, so a repeated extension is reported as a duplicate even when its
        // second copy is also malformed.
        if ((seen >> number) & 1) {
            return failBecause(errCertRejected,
                               "extension " + oid + " appears twice in " + named(certificate));
        }
        seen |= uint64_t(1) << number;
        if (!decoded) {
            return failBecause(errCertRejected, "extension " + oid + " in " + named(certificate) +
                                                    " cannot be decoded");
        }
    }
    return 0;
}
