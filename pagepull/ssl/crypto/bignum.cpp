/*
 * Implements arithmetic on arrays of 32-bit digits, with 64-bit intermediates passing carries from
 * digit to digit. bnMod and bnModMul rest on bnDiv, which prepares its operands for
 * divideNormalised, and bnModInv repeats bnDiv and bnMul. Multiplication and division work in
 * local arrays and copy the result out at the end, which lets an output share an input's array.
 * Those arrays have fixed sizes, so the digit limits in the header must hold; they are wiped after
 * use so that secret digits do not stay on the stack.
 */
#include "pagepull/ssl/crypto/bignum.h"

#include <cstring>

#include "pagepull/ssl/crypto/digit_shift.h"
#include "pagepull/ssl/crypto/wipe.h"

void bnDecode(BigDigit* a, int digits, const uint8_t* bytes, size_t length) {
    bnAssignZero(a, digits);
    size_t limit = size_t(digits) * 4;
    // j counts from the last byte, the least significant. The bytes 01 02 03 04 05 give digit 0 =
    // 0x02030405 and digit 1 = 0x01.
    for (size_t j = 0; j < length && j < limit; ++j) {
        a[j / 4] |= BigDigit(bytes[length - 1 - j]) << (8 * (j % 4));
    }
}

void bnEncode(uint8_t* bytes, size_t length, const BigDigit* a, int digits) {
    for (size_t j = 0; j < length; ++j) {
        // Positions beyond the digits become zero padding; if `length` is too short, the high
        // bytes are dropped.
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
    // For k = 37 this sets bit 5 of digit 1. A k beyond the digits leaves zero.
    if (k < unsigned(digits) * kBigDigitBits) a[k / kBigDigitBits] = BigDigit(1) << (k % 32);
}

BigDigit bnAdd(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    uint64_t carry = 0;
    for (int i = 0; i < digits; ++i) {
        // Two digits and a carry always fit in 64 bits, and the carry is 0 or 1. Both inputs are
        // read before a[i] is written, so `a` may be either of them.
        uint64_t sum = uint64_t(b[i]) + c[i] + carry;
        a[i] = BigDigit(sum);
        carry = sum >> 32;
    }
    return BigDigit(carry);
}

BigDigit bnSub(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    uint64_t borrow = 0;
    for (int i = 0; i < digits; ++i) {
        // A negative difference wraps and fills the upper half: 0 - 1 stores 0xFFFFFFFF and
        // borrows 1.
        uint64_t diff = uint64_t(b[i]) - c[i] - borrow;
        a[i] = BigDigit(diff);
        borrow = (diff >> 32) ? 1 : 0;
    }
    return BigDigit(borrow);
}

void bnMul(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    BigDigit t[kBigProductDigits];
    std::memset(t, 0, sizeof(BigDigit) * 2 * digits);
    // Leading zero digits are skipped; the matching digits of t are already zero.
    int bDigits = bnDigitCount(b, digits), cDigits = bnDigitCount(c, digits);
    for (int i = 0; i < bDigits; ++i) {
        uint64_t carry = 0;
        uint64_t bi = b[i];
        for (int j = 0; j < cDigits; ++j) {
            // This cannot overflow: the largest product plus two full digits is exactly 2^64 - 1.
            uint64_t p = bi * c[j] + t[i + j] + carry;
            t[i + j] = BigDigit(p);
            carry = p >> 32;
        }
        // Earlier rows have not reached this digit, so the carry is stored, not added.
        t[i + cDigits] = BigDigit(carry);
    }
    std::memcpy(a, t, sizeof(BigDigit) * 2 * digits);
    secureWipe(t, sizeof(BigDigit) * (bDigits + cDigits));
}

BigDigit bnShiftLeft(BigDigit* a, const BigDigit* b, unsigned bits, int digits) {
    return shiftDigitsLeft(a, b, bits, digits);
}

BigDigit bnShiftRight(BigDigit* a, const BigDigit* b, unsigned bits, int digits) {
    return shiftDigitsRight(a, b, bits, digits);
}

namespace {

// Knuth's long division on a normalised divisor v (n digits, top bit set). u holds the
// dividend in uDigits + 1 digits (the top one the shift's overflow); on return its low n
// digits are the normalised remainder. Each quotient digit estimated from the top two
// remainder digits is at most two too large.
void divideNormalised(BigDigit* quotient, BigDigit* u, int uDigits, const BigDigit* v, int n) {
    uint64_t top = v[n - 1];
    BigDigit product[kBigDigits + 1];
    // The divisor moves from the highest position down. If it has more digits than the dividend,
    // the loop does not run and u is already the remainder.
    for (int j = uDigits - n; j >= 0; --j) {
        uint64_t numerator = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
        uint64_t qhat = numerator / top, rhat = numerator % top;
        // The divisor's second digit corrects the estimate. Once rhat exceeds one digit the test
        // could no longer succeed, and shifting rhat would lose bits, hence the break.
        while (qhat > 0xFFFFFFFFu || (n >= 2 && qhat * v[n - 2] > ((rhat << 32) | u[j + n - 2]))) {
            --qhat;
            rhat += top;
            if (rhat > 0xFFFFFFFFu) break;
        }
        // u -= qhat * v: the product first, then the subtraction, two short carry chains.
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t p = qhat * v[i] + carry;
            product[i] = BigDigit(p);
            carry = p >> 32;
        }
        product[n] = BigDigit(carry);
        if (bnSub(u + j, u + j, product, n + 1)) {
            // The estimate was one too large: add the divisor back.
            --qhat;
            // The carry out of the low n digits cancels the borrow left in the top digit, which
            // returns to 0.
            u[j + n] += bnAdd(u + j, u + j, v, n);
        }
        if (quotient) quotient[j] = BigDigit(qhat);
    }
    secureWipeObject(product);
}

}  // namespace

void bnDiv(BigDigit* q, BigDigit* r, const BigDigit* c, int cDigits, const BigDigit* d,
           int dDigits) {
    int n = bnDigitCount(d, dDigits);
    if (n == 0) {
        if (q) bnAssignZero(q, cDigits);
        if (r) bnAssignZero(r, dDigits);
        return;
    }
    // Normalise so the divisor's top digit has its high bit set.
    BigDigit u[kBigProductDigits + 1] = {};
    BigDigit v[kBigDigits];
    BigDigit quotient[kBigProductDigits] = {};
    // A top digit of 0x00010001 has 15 leading zeros and becomes at least 0x80008000. Dividend and
    // divisor shift alike, so the quotient is unchanged and only the remainder must be shifted
    // back.
    unsigned shift = __builtin_clz(d[n - 1]);
    bnShiftLeft(v, d, shift, n);
    // The bits shifted out of the dividend become its extra top digit.
    u[cDigits] = bnShiftLeft(u, c, shift, cDigits);
    divideNormalised(quotient, u, cDigits, v, n);
    // Outputs are written only now, when c and d are no longer needed, so they may share their
    // arrays.
    if (q) bnAssign(q, quotient, cDigits);
    if (r) {
        bnShiftRight(u, u, shift, n);
        bnAssignZero(r, dDigits);
        bnAssign(r, u, n < dDigits ? n : dDigits);
    }
    secureWipe(u, sizeof(BigDigit) * (cDigits + 1 > n ? cDigits + 1 : n));
    secureWipe(v, sizeof(BigDigit) * n);
    secureWipe(quotient, sizeof(BigDigit) * cDigits);
}

void bnMod(BigDigit* a, const BigDigit* b, int bDigits, const BigDigit* c, int cDigits) {
    bnDiv(nullptr, a, b, bDigits, c, cDigits);
}

void bnModMul(BigDigit* a, const BigDigit* b, const BigDigit* c, const BigDigit* d, int digits) {
    // The product needs twice the digits until it is reduced.
    BigDigit t[kBigProductDigits];
    bnMul(t, b, c, digits);
    bnMod(a, t, 2 * digits, d, digits);
    secureWipe(t, sizeof(BigDigit) * 2 * digits);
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
    // u3 and v3 run through Euclid's remainders; when v3 reaches zero, u3 is the greatest common
    // divisor, and an inverse exists only if that is 1.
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
        // Here u1 * b = -1 (mod c), so the inverse is c - u1. For b = 3 and c = 7 the loop ends
        // after three rounds with u1 = 2 and the sign negative; 7 - 2 = 5, and 3 * 5 = 15 = 1 (mod
        // 7).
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
    // The highest differing digit decides, so the search starts at the top.
    for (int i = digits - 1; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// Zero has no significant digits, which is how bnDiv recognises a zero divisor.
int bnDigitCount(const BigDigit* a, int digits) {
    while (digits > 0 && a[digits - 1] == 0) --digits;
    return digits;
}

unsigned bnBitCount(const BigDigit* a, int digits) {
    int n = bnDigitCount(a, digits);
    if (n == 0) return 0;
    // The digits {0, 5} give 32 + (32 - 29) = 35 bits. Zero has returned above, because
    // __builtin_clz is undefined for it.
    return unsigned(n - 1) * kBigDigitBits + (32 - __builtin_clz(a[n - 1]));
}

bool bnIsZero(const BigDigit* a, int digits) {
    return bnDigitCount(a, digits) == 0;
}
