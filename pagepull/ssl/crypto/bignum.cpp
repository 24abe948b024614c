#include "pagepull/ssl/crypto/bignum.h"

#include <cstring>

#include "pagepull/ssl/crypto/wipe.h"

void bnDecode(BigDigit* a, int digits, const uint8_t* bytes, size_t length) {
    bnAssignZero(a, digits);
    size_t limit = size_t(digits) * 4;
    for (size_t j = 0; j < length && j < limit; ++j) {
        a[j / 4] |= BigDigit(bytes[length - 1 - j]) << (8 * (j % 4));
    }
}

void bnEncode(uint8_t* bytes, size_t length, const BigDigit* a, int digits) {
    for (size_t j = 0; j < length; ++j) {
        bytes[length - 1 - j] = j / 4 < size_t(digits) ? uint8_t(a[j / 4] >> (8 * (j % 4))) : 0;
    }
}

void bnAssign(BigDigit* a, const BigDigit* b, int digits) {
    if (a != b) std::memmove(a, b, sizeof(BigDigit) * digits);
}

void bnAssignZero(BigDigit* a, int digits) {
    std::memset(a, 0, sizeof(BigDigit) * digits);
}

void bnAssign2Exp(BigDigit* a, unsigned k, int digits) {
    bnAssignZero(a, digits);
    if (k < unsigned(digits) * kBigDigitBits) a[k / kBigDigitBits] = BigDigit(1) << (k % 32);
}

BigDigit bnAdd(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    uint64_t carry = 0;
    for (int i = 0; i < digits; ++i) {
        uint64_t sum = uint64_t(b[i]) + c[i] + carry;
        a[i] = BigDigit(sum);
        carry = sum >> 32;
    }
    return BigDigit(carry);
}

BigDigit bnSub(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    uint64_t borrow = 0;
    for (int i = 0; i < digits; ++i) {
        uint64_t diff = uint64_t(b[i]) - c[i] - borrow;
        a[i] = BigDigit(diff);
        borrow = (diff >> 32) ? 1 : 0;
    }
    return BigDigit(borrow);
}

void bnMul(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    BigDigit t[kBigProductDigits] = {};
    int bDigits = bnDigitCount(b, digits), cDigits = bnDigitCount(c, digits);
    for (int i = 0; i < bDigits; ++i) {
        uint64_t carry = 0;
        uint64_t bi = b[i];
        for (int j = 0; j < cDigits; ++j) {
            uint64_t p = bi * c[j] + t[i + j] + carry;
            t[i + j] = BigDigit(p);
            carry = p >> 32;
        }
        t[i + cDigits] = BigDigit(carry);
    }
    std::memcpy(a, t, sizeof(BigDigit) * 2 * digits);
    secureWipe(t, sizeof(BigDigit) * (bDigits + cDigits));
}

BigDigit bnShiftLeft(BigDigit* a, const BigDigit* b, unsigned bits, int digits) {
    if (bits == 0) {
        bnAssign(a, b, digits);
        return 0;
    }
    BigDigit carry = 0;
    for (int i = 0; i < digits; ++i) {
        BigDigit v = b[i];
        a[i] = (v << bits) | carry;
        carry = v >> (32 - bits);
    }
    return carry;
}

BigDigit bnShiftRight(BigDigit* a, const BigDigit* b, unsigned bits, int digits) {
    if (bits == 0) {
        bnAssign(a, b, digits);
        return 0;
    }
    BigDigit carry = 0;
    for (int i = digits - 1; i >= 0; --i) {
        BigDigit v = b[i];
        a[i] = (v >> bits) | carry;
        carry = v << (32 - bits);
    }
    return carry;
}

void bnDiv(BigDigit* q, BigDigit* r, const BigDigit* c, int cDigits, const BigDigit* d,
           int dDigits) {
    int n = bnDigitCount(d, dDigits);
    if (n == 0) {
        if (q) bnAssignZero(q, cDigits);
        if (r) bnAssignZero(r, dDigits);
        return;
    }
    // Normalise so the divisor's top digit has its high bit set; then each quotient digit
    // estimated from the top two remainder digits is at most two too large.
    BigDigit u[kBigProductDigits + 1] = {};
    BigDigit v[kBigDigits];
    BigDigit quotient[kBigProductDigits] = {};
    unsigned shift = __builtin_clz(d[n - 1]);
    bnShiftLeft(v, d, shift, n);
    u[cDigits] = bnShiftLeft(u, c, shift, cDigits);
    uint64_t top = v[n - 1];
    for (int j = cDigits - n; j >= 0; --j) {
        uint64_t numerator = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
        uint64_t qhat = numerator / top, rhat = numerator % top;
        while (qhat > 0xFFFFFFFFu || (n >= 2 && qhat * v[n - 2] > ((rhat << 32) | u[j + n - 2]))) {
            --qhat;
            rhat += top;
            if (rhat > 0xFFFFFFFFu) break;
        }
        uint64_t carry = 0, borrow = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t p = qhat * v[i] + carry;
            carry = p >> 32;
            uint64_t diff = uint64_t(u[i + j]) - BigDigit(p) - borrow;
            u[i + j] = BigDigit(diff);
            borrow = (diff >> 32) ? 1 : 0;
        }
        uint64_t diff = uint64_t(u[j + n]) - carry - borrow;
        u[j + n] = BigDigit(diff);
        if (diff >> 32) {
            // The estimate was one too large: add the divisor back.
            --qhat;
            u[j + n] += bnAdd(u + j, u + j, v, n);
        }
        quotient[j] = BigDigit(qhat);
    }
    if (q) bnAssign(q, quotient, cDigits);
    if (r) {
        bnShiftRight(u, u, shift, n);
        bnAssignZero(r, dDigits);
        bnAssign(r, u, n < dDigits ? n : dDigits);
    }
    secureWipeObject(u);
    secureWipeObject(v);
    secureWipeObject(quotient);
}

void bnMod(BigDigit* a, const BigDigit* b, int bDigits, const BigDigit* c, int cDigits) {
    bnDiv(nullptr, a, b, bDigits, c, cDigits);
}

void bnModMul(BigDigit* a, const BigDigit* b, const BigDigit* c, const BigDigit* d, int digits) {
    BigDigit t[kBigProductDigits];
    bnMul(t, b, c, digits);
    bnMod(a, t, 2 * digits, d, digits);
    secureWipe(t, sizeof(BigDigit) * 2 * digits);
}

void bnModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits, const BigDigit* d,
              int dDigits) {
    // Left to right in 2-bit windows over b, b^2 and b^3.
    BigDigit powers[3][kBigDigits];
    BigDigit t[kBigDigits];
    bnMod(powers[0], b, dDigits, d, dDigits);
    bnModMul(powers[1], powers[0], powers[0], d, dDigits);
    bnModMul(powers[2], powers[1], powers[0], d, dDigits);
    bnAssignZero(t, dDigits);
    t[0] = 1;
    int top = bnDigitCount(c, cDigits);
    for (int i = top - 1; i >= 0; --i) {
        BigDigit digit = c[i];
        int bits = kBigDigitBits;
        if (i == top - 1) {
            for (; (digit >> 30) == 0; digit <<= 2) bits -= 2;
        }
        for (; bits > 0; bits -= 2, digit <<= 2) {
            bnModMul(t, t, t, d, dDigits);
            bnModMul(t, t, t, d, dDigits);
            if (BigDigit window = digit >> 30) bnModMul(t, t, powers[window - 1], d, dDigits);
        }
    }
    bnMod(a, t, dDigits, d, dDigits);  // the starting 1 is not yet reduced when c is 0
    secureWipeObject(powers);
    secureWipeObject(t);
}

void bnModInv(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    // Extended Euclid on non-negative values: u1 * b = +-u3 (mod c), the sign alternating.
    BigDigit u1[kBigDigits], v1[kBigDigits], u3[kBigDigits], v3[kBigDigits];
    BigDigit q[kBigDigits], t3[kBigDigits], product[kBigProductDigits];
    bnAssignZero(u1, digits);
    u1[0] = 1;
    bnAssignZero(v1, digits);
    bnMod(u3, b, digits, c, digits);
    bnAssign(v3, c, digits);
    bool negative = false;
    while (!bnIsZero(v3, digits)) {
        bnDiv(q, t3, u3, digits, v3, digits);
        bnMul(product, q, v1, digits);
        bnAdd(product, product, u1, digits);  // stays below c
        bnAssign(u1, v1, digits);
        bnAssign(v1, product, digits);
        bnAssign(u3, v3, digits);
        bnAssign(v3, t3, digits);
        negative = !negative;
    }
    BigDigit one[kBigDigits] = {1};
    if (bnCmp(u3, one, digits) != 0) {
        bnAssignZero(a, digits);
    } else if (negative) {
        bnSub(a, c, u1, digits);
    } else {
        bnAssign(a, u1, digits);
    }
    secureWipeObject(u1);
    secureWipeObject(v1);
    secureWipeObject(u3);
    secureWipeObject(v3);
    secureWipeObject(q);
    secureWipeObject(t3);
    secureWipeObject(product);
}

int bnCmp(const BigDigit* a, const BigDigit* b, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

int bnDigitCount(const BigDigit* a, int digits) {
    while (digits > 0 && a[digits - 1] == 0) --digits;
    return digits;
}

unsigned bnBitCount(const BigDigit* a, int digits) {
    int n = bnDigitCount(a, digits);
    if (n == 0) return 0;
    return unsigned(n - 1) * kBigDigitBits + (32 - __builtin_clz(a[n - 1]));
}

bool bnIsZero(const BigDigit* a, int digits) {
    return bnDigitCount(a, digits) == 0;
}
