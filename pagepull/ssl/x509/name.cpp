/*
 * Decodes X.509 names, compares them and renders them for messages. decodeName splits the bytes
 * into SETs and decodeRdn splits each SET into type and value pairs. Attribute values point into
 * the input, so those bytes must outlive the Name. namesEqual works on the decoded form, taking
 * the RDNs in order but the attributes within one in any order, and nameText produces the text
 * that refusal reasons quote.
 */
#include "pagepull/ssl/x509/name.h"

#include <cstring>

#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/der.h"

namespace {

constexpr uint8_t kSet = 0x31, kSequence = 0x30, kOid = 0x06;

// Splits bytes into exactly as many elements as countElements finds.
int splitAll(uint32_t length, const uint8_t* bytes, std::vector<DerElement>* elements) {
    uint32_t count = 0;
    if (int result = countElements(length, bytes, &count)) return result;
    elements->resize(count);
    return decodeElements(length, bytes, elements->data(), &count);
}

int decodeRdn(const DerElement& set, Rdn* rdn) {
    if (set.tag != kSet) return errBadEncoding;
    std::vector<DerElement> members;
    if (int result = splitAll(set.length, set.content, &members)) return result;
    // Sized once up front, so each attribute is filled in place by index.
    rdn->attributes.resize(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].tag != kSequence) return errBadEncoding;
        DerElement parts[2];
        uint32_t count = 2;
        // With room for two, a third part fails as errOverflow; fewer than two are caught by the
        // count test below.
        if (int result = decodeElements(members[i].length, members[i].content, parts, &count)) {
            return result;
        }
        if (count != 2 || parts[0].tag != kOid) return errBadEncoding;
        NameAttribute& attribute = rdn->attributes[i];
        lookupOid(parts[0].length, parts[0].content, &attribute.type);
        attribute.stringTag = parts[1].tag;
        attribute.length = parts[1].length;
        attribute.value = parts[1].content;
    }
    return 0;
}

bool attributesMatch(const NameAttribute& a, const NameAttribute& b) {
    if (a.type.id != b.type.id) return false;
    // Id 0 doesn't identify a type, so two such attributes are the same type only if their
    // identifier bytes agree.
    if (a.type.id == 0 && (a.type.length != b.type.length ||
                           std::memcmp(a.type.bytes, b.type.bytes, a.type.length) != 0)) {
        return false;
    }
    // The values must agree byte for byte and in string type: the same text under two different
    // string tags doesn't match, nor does a difference in case. The length test keeps memcmp away
    // from empty values.
    return a.stringTag == b.stringTag && a.length == b.length &&
           (a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0);
}

bool rdnsEqual(const Rdn& a, const Rdn& b) {
    size_t n = a.attributes.size();
    if (n != b.attributes.size()) return false;
    // Each attribute of b may be matched once. Without this, {A, A} would equal {A, B}, since both
    // A's would find the same partner. Taking the first free match is enough, because attributes
    // that match are interchangeable.
    std::vector<bool> used(n, false);
    for (const NameAttribute& attribute : a.attributes) {
        size_t j = 0;
        while (j < n && (used[j] || !attributesMatch(attribute, b.attributes[j]))) ++j;
        if (j == n) return false;
        used[j] = true;
    }
    return true;
}

}  // namespace

// Takes the content of the name's outer SEQUENCE, not the SEQUENCE itself. Empty content gives a
// name without RDNs and succeeds.
int decodeName(uint32_t length, const uint8_t* bytes, Name* name) {
    name->rdns.clear();
    std::vector<DerElement> sets;
    int result = splitAll(length, bytes, &sets);
    if (result == 0) {
        name->rdns.resize(sets.size());
        for (size_t i = 0; i < sets.size() && result == 0; ++i) {
            result = decodeRdn(sets[i], &name->rdns[i]);
        }
    }
    // A failure part way through leaves some RDNs filled, so the name is emptied and the caller
    // never sees half of one.
    if (result != 0) freeName(name);
    return result;
}

// Returns a result code, so 0 means equal; used as a condition it reads the other way round.
int namesEqual(const Name& a, const Name& b) {
    if (a.rdns.size() != b.rdns.size()) return errNameMismatch;
    for (size_t i = 0; i < a.rdns.size(); ++i) {
        if (!rdnsEqual(a.rdns[i], b.rdns[i])) return errNameMismatch;
    }
    return 0;
}

namespace {

// Keyed by the ids that lookupOid stores in attribute.type. The 20 for CN is also kCommonName in
// host_match.cpp, so the two must change together.
const char* shortTypeName(uint32_t id) {
    switch (id) {
        case 11:
            return "emailAddress";
        case 20:
            return "CN";
        case 22:
            return "serialNumber";
        case 23:
            return "C";
        case 24:
            return "L";
        case 25:
            return "ST";
        case 26:
            return "street";
        case 27:
            return "O";
        case 28:
            return "OU";
        case 29:
            return "title";
        default:
            return nullptr;
    }
}

}  // namespace

std::string nameText(const Name& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const Rdn& rdn : name.rdns) {
        for (const NameAttribute& attribute : rdn.attributes) {
            if (!text.empty()) text += ", ";
            const char* type = shortTypeName(attribute.type.id);
            // A type without a short name is shown by its object identifier, so it can still be
            // told apart.
            text += type ? type : oidText(attribute.type.length, attribute.type.bytes);
            text += '=';
            for (uint32_t i = 0; i < attribute.length; ++i) {
                uint8_t c = attribute.value[i];
                // Only printable ASCII passes unchanged, which keeps control bytes out of
                // messages: 0x0A becomes \x0A. The backslash is escaped as \x5C, so a \x in the
                // text can only come from an escape.
                if (c >= 0x20 && c < 0x7F && c != '\\') {
                    text += char(c);
                } else {
                    text += "\\x";
                    text += kHex[c >> 4];
                    text += kHex[c & 15];
                }
            }
        }
    }
    return text;
}

void freeName(Name* name) {
    // Swapping with an empty vector releases the storage, which clear() alone would keep as
    // capacity. Calling it on an empty name is harmless.
    std::vector<Rdn>().swap(name->rdns);
}
