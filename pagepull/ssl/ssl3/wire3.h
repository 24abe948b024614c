#pragma once

#include <cstdint>
#include <cstring>

// Big-endian fields of the SSL 3.0 messages, and a reader that stops at the end of a body.
inline uint32_t readBe16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
inline uint32_t readBe24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint8_t* writeBe16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
    return p + 2;
}
inline uint8_t* writeBe24(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 16);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value);
    return p + 3;
}
inline uint8_t* writeBytes(uint8_t* p, const uint8_t* bytes, uint32_t length) {
    if (length > 0) std::memcpy(p, bytes, length);
    return p + length;
}

// Sequential reads from a body; any read past the end leaves `failed` set.
struct BodyReader {
    const uint8_t* p;
    uint32_t left;
    bool failed = false;

    bool take(uint32_t n, const uint8_t** out) {
        if (failed || n > left) {
            failed = true;
            return false;
        }
        *out = p;
        p += n;
        left -= n;
        return true;
    }
    uint32_t byte() {
        const uint8_t* b;
        return take(1, &b) ? b[0] : 0;
    }
    uint32_t be16() {
        const uint8_t* b;
        return take(2, &b) ? readBe16(b) : 0;
    }
    uint32_t be24() {
        const uint8_t* b;
        return take(3, &b) ? readBe24(b) : 0;
    }
    // A field with a 16-bit length in front.
    bool vector16(const uint8_t** bytes, uint32_t* length) {
        *length = be16();
        return take(*length, bytes);
    }
};
