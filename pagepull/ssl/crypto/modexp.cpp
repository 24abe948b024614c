// Modular exponentiation. The many products and reductions of one exponentiation run on
// 64-bit digits (two of the interface's 32-bit digits each), which halves the digit count
// and so quarters the inner-loop work; the results are those of the 32-bit operations.

#include <cstring>

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/digit_shift.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

using Wide = uint64_t;
using DoubleWide = unsigned __int128;

constexpr int kWideDigits = (kBigDigits + 1) / 2;

void toWide(Wide* w, int n, const BigDigit* a, int digits) {
    for (int i = 0; i < n; ++i) {
        Wide low = 2 * i < digits ? a[2 * i] : 0;
        Wide high = 2 * i + 1 < digits ? a[2 * i + 1] : 0;
        w[i] = low | high << 32;
    }
}

void fromWide(BigDigit* a, int digits, const Wide* w, int n) {
    for (int i = 0; i < digits; ++i) a[i] = i / 2 < n ? BigDigit(w[i / 2] >> (32 * (i % 2))) : 0;
}

// a (2n digits) = b * c.
void multiply(Wide* a, const Wide* b, const Wide* c, int n) {
    std::memset(a, 0, sizeof(Wide) * 2 * n);
    for (int i = 0; i < n; ++i) {
        Wide carry = 0;
        for (int j = 0; j < n; ++j) {
            DoubleWide p = DoubleWide(b[i]) * c[j] + a[i + j] + carry;
            a[i + j] = Wide(p);
            carry = Wide(p >> 64);
        }
        a[i + n] = carry;
    }
}

// a (2n digits) = b^2, each cross product computed once and doubled.
void square(Wide* a, const Wide* b, int n) {
    std::memset(a, 0, sizeof(Wide) * 2 * n);
    for (int i = 0; i < n; ++i) {
        Wide carry = 0;
        for (int j = i + 1; j < n; ++j) {
            DoubleWide p = DoubleWide(b[i]) * b[j] + a[i + j] + carry;
            a[i + j] = Wide(p);
            carry = Wide(p >> 64);
        }
        a[i + n] = carry;
    }
    shiftDigitsLeft(a, a, 1, 2 * n);
    Wide carry = 0;
    for (int i = 0; i < n; ++i) {
        DoubleWide p = DoubleWide(b[i]) * b[i];
        DoubleWide low = DoubleWide(a[2 * i]) + Wide(p) + carry;
        a[2 * i] = Wide(low);
        DoubleWide high = DoubleWide(a[2 * i + 1]) + Wide(p >> 64) + Wide(low >> 64);
        a[2 * i + 1] = Wide(high);
        carry = Wide(high >> 64);
    }
}

// The modulus normalised once (top bit set) for the many reductions, with scratch space.
struct Reducer {
    Wide v[kWideDigits];
    int n;
    unsigned shift;
    Wide product[2 * kWideDigits];
    Wide u[2 * kWideDigits + 1];
    Wide qv[kWideDigits + 1];
};

// a (n digits) = r.product (2n digits) mod the modulus, by long division digit by digit.
void reduceProduct(Wide* a, Reducer& r) {
    int n = r.n, digits = 2 * n;
    Wide* u = r.u;
    const Wide* v = r.v;
    u[digits] = shiftDigitsLeft(u, r.product, r.shift, digits);
    DoubleWide top = v[n - 1];
    for (int j = digits - n; j >= 0; --j) {
        DoubleWide numerator = (DoubleWide(u[j + n]) << 64) | u[j + n - 1];
        DoubleWide qhat = numerator / top, rhat = numerator % top;
        while ((qhat >> 64) != 0 || (n >= 2 && qhat * v[n - 2] > ((rhat << 64) | u[j + n - 2]))) {
            --qhat;
            rhat += top;
            if ((rhat >> 64) != 0) break;
        }
        Wide q = Wide(qhat), carry = 0;
        for (int i = 0; i < n; ++i) {
            DoubleWide p = DoubleWide(q) * v[i] + carry;
            r.qv[i] = Wide(p);
            carry = Wide(p >> 64);
        }
        r.qv[n] = carry;
        Wide borrow = 0;
        for (int i = 0; i <= n; ++i) {
            Wide x = u[j + i], y = r.qv[i];
            Wide diff = x - y - borrow;
            borrow = (x < y) || (x - y < borrow);
            u[j + i] = diff;
        }
        if (borrow) {
            // The estimate was one too large: add the divisor back.
            Wide add = 0;
            for (int i = 0; i < n; ++i) {
                DoubleWide sum = DoubleWide(u[j + i]) + v[i] + add;
                u[j + i] = Wide(sum);
                add = Wide(sum >> 64);
            }
            u[j + n] += add;
        }
    }
    shiftDigitsRight(a, u, r.shift, n);
}

void modMultiply(Wide* a, const Wide* b, const Wide* c, Reducer& r) {
    multiply(r.product, b, c, r.n);
    reduceProduct(a, r);
}

void modSquare(Wide* a, const Wide* b, Reducer& r) {
    square(r.product, b, r.n);
    reduceProduct(a, r);
}

// out = powers[index], reading every entry.
void selectPower(Wide* out, const Wide (*powers)[kWideDigits], BigDigit index, int n) {
    std::memset(out, 0, sizeof(Wide) * n);
    for (BigDigit k = 0; k < 4; ++k) {
        Wide mask = Wide(0) - Wide(k == index);
        for (int i = 0; i < n; ++i) out[i] |= powers[k][i] & mask;
    }
}

}  // namespace

void bnModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits, const BigDigit* d,
              int dDigits) {
    int dSignificant = bnDigitCount(d, dDigits);
    if (dSignificant == 0) {
        bnAssignZero(a, dDigits);
        return;
    }
    Reducer r;
    r.n = (dSignificant + 1) / 2;
    toWide(r.v, r.n, d, dSignificant);
    r.shift = __builtin_clzll(r.v[r.n - 1]);
    shiftDigitsLeft(r.v, r.v, r.shift, r.n);

    // Left to right in 2-bit windows over 1, b, b^2 and b^3; every value below d fits n digits.
    // Each window multiplies, by 1 when it is zero, with the factor picked by mask from the
    // whole table, so the time and memory accesses do not follow the exponent's bits.
    BigDigit base[kBigDigits];
    bnMod(base, b, dDigits, d, dSignificant);
    Wide powers[4][kWideDigits] = {{1}}, t[kWideDigits] = {1}, factor[kWideDigits];
    toWide(powers[1], r.n, base, dSignificant);
    modSquare(powers[2], powers[1], r);
    modMultiply(powers[3], powers[2], powers[1], r);
    int top = bnDigitCount(c, cDigits);
    for (int i = top - 1; i >= 0; --i) {
        BigDigit digit = c[i];
        int bits = kBigDigitBits;
        if (i == top - 1) {
            for (; (digit >> 30) == 0; digit <<= 2) bits -= 2;
        }
        for (; bits > 0; bits -= 2, digit <<= 2) {
            modSquare(t, t, r);
            modSquare(t, t, r);
            selectPower(factor, powers, digit >> 30, r.n);
            modMultiply(t, t, factor, r);
        }
    }
    // The starting 1 is not yet reduced when c is 0.
    fromWide(base, dSignificant, t, r.n);
    bnMod(a, base, dSignificant, d, dDigits);
    secureWipeObject(r);
    secureWipeObject(powers);
    secureWipeObject(factor);
    secureWipeObject(t);
    secureWipeObject(base);
}
