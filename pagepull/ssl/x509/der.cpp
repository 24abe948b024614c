/*
 * Splits DER bytes into tag, length and content without copying the content, and reads short
 * integers. Both splitters advance through nextElement, which checks each length against the
 * input's end before it hands out a content pointer. A caller that can't bound the number of
 * elements runs countElements first, sizes an array, then runs decodeElements over the same bytes.
 */
#include "pagepull/ssl/x509/der.h"

#include "pagepull/ssl/ssl_result.h"

namespace {

constexpr unsigned kMaxLengthBytes = 4;

// Reads the element at *offset and moves past it.
int nextElement(uint32_t length, const uint8_t* bytes, uint32_t* offset, DerElement* element) {
    // 64 bits wide, so adding a content length of up to 0xFFFFFFFF can't wrap past the check
    // below. The caller's loop guarantees the two bytes read here.
    uint64_t at = *offset;
    element->tag = bytes[at++];
    uint64_t contentLength = bytes[at++];
    // Long form: 82 01 0A has two length bytes and gives 0x010A, 266. A bare 0x80, the indefinite
    // form, is refused.
    if (contentLength & 0x80) {
        unsigned lengthBytes = contentLength & 0x7F;
        if (lengthBytes == 0 || lengthBytes > kMaxLengthBytes || at + lengthBytes > length) {
            return errBadEncoding;
        }
        contentLength = 0;
        for (unsigned i = 0; i < lengthBytes; ++i)
            contentLength = (contentLength << 8) | bytes[at++];
    }
    if (at + contentLength > length) return errBadEncoding;
    element->length = uint32_t(contentLength);
    element->content = bytes + at;
    *offset = uint32_t(at + contentLength);
    return 0;
}

}  // namespace

int decodeElements(uint32_t length, const uint8_t* bytes, DerElement* elements, uint32_t* count) {
    uint32_t limit = *count, found = 0, offset = 0;
    *count = 0;
    while (length - offset >= 2) {
        DerElement element;
        if (int result = nextElement(length, bytes, &offset, &element)) return result;
        if (found == limit) return errOverflow;
        elements[found++] = element;
    }
    // One leftover byte ends the loop and is caught here; empty input succeeds with a count of 0.
    if (offset != length) return errBadEncoding;
    *count = found;
    return 0;
}

int countElements(uint32_t length, const uint8_t* bytes, uint32_t* count) {
    uint32_t found = 0, offset = 0;
    *count = 0;
    while (length - offset >= 2) {
        DerElement element;
        if (int result = nextElement(length, bytes, &offset, &element)) return result;
        ++found;
    }
    if (offset != length) return errBadEncoding;
    *count = found;
    return 0;
}

int decodeSmallInteger(uint32_t length, const uint8_t* bytes, uint32_t* value) {
    if (length == 0 || (length > 1 && bytes[0] == 0)) return errBadEncoding;
    if (length > 4) return errIntegerTooLong;
    uint32_t v = 0;
    for (uint32_t i = 0; i < length; ++i) v = (v << 8) | bytes[i];
    *value = v;
    return 0;
}
