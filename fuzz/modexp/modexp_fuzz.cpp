// Modular exponentiation and the RSA private operation against a plain reference built from
// products and divisions, on numbers the input gives: base, exponent and an odd modulus for
// both exponentiation paths, then two more for the paired exponentiation, whose kernel the
// processor chose (the 52-bit digit one where it serves) must agree with the portable rows;
// and primes, exponents and coefficient for the Chinese remainder steps. A difference aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/montgomery.h"
#include "pagepull/ssl/crypto/rsa_internal.h"

namespace {

// Exponents of up to 512 bits keep the reference quick under the sanitizers.
constexpr int kExponentDigits = 16;

// a = b^e mod m, bit by bit.
void referencePower(BigDigit* a, const BigDigit* b, const BigDigit* e, int eDigits,
                    const BigDigit* m, int digits) {
    BigDigit base[kBigDigits], t[kBigDigits] = {1};
    bnMod(base, b, digits, m, digits);
    bnMod(t, t, digits, m, digits);
    for (int bit = int(bnBitCount(e, eDigits)) - 1; bit >= 0; --bit) {
        bnModMul(t, t, t, m, digits);
        if ((e[bit / 32] >> (bit % 32)) & 1) bnModMul(t, t, base, m, digits);
    }
    bnAssign(a, t, digits);
}

// Takes `digits` digits from the input, zeros once it runs out.
struct Reader {
    const uint8_t* data;
    size_t size;
    void take(BigDigit* a, int digits) {
        size_t bytes = size_t(digits) * 4 < size ? size_t(digits) * 4 : size;
        bnAssignZero(a, kBigDigits);
        bnDecode(a, digits, data, bytes);
        data += bytes;
        size -= bytes;
    }
};

void checkPower(Reader& in, int digits) {
    BigDigit m[kBigDigits], b[kBigDigits], e[kBigDigits], ours[kBigDigits], publicPath[kBigDigits],
        reference[kBigDigits];
    in.take(m, digits);
    in.take(b, digits);
    in.take(e, digits < kExponentDigits ? digits : kExponentDigits);
    m[0] |= 1;
    bnModExp(ours, b, e, kExponentDigits, m, digits);
    bnModExpPublic(publicPath, b, e, kExponentDigits, m, digits);
    referencePower(reference, b, e, kExponentDigits, m, digits);
    if (bnCmp(ours, reference, digits) != 0 || bnCmp(publicPath, reference, digits) != 0) {
        std::abort();
    }
}

// Two moduli of `digits` digits (the top one made nonzero, so both have the same length), their
// bases and exponents.
void checkPair(Reader& in, int digits) {
    BigDigit m[2][kBigDigits], b[2][kBigDigits], e[2][kBigDigits];
    Montgomery chosen[2], portable[2];
    Limb base[2][kLimbs], viaChosen[2][kLimbs], viaPortable[2][kLimbs];
    for (int h = 0; h < 2; ++h) {
        in.take(m[h], digits);
        in.take(b[h], digits);
        in.take(e[h], digits < kExponentDigits ? digits : kExponentDigits);
        m[h][0] |= 1;
        m[h][digits - 1] |= 1;
        if (!montgomerySetup(chosen[h], m[h], digits) ||
            !montgomerySetup(portable[h], m[h], digits)) {
            std::abort();
        }
        montgomeryChooseRows(portable[h], false);
        montgomeryEnter(base[h], b[h], digits, chosen[h]);
    }
    montgomeryPowerPair(viaChosen[0], base[0], e[0], chosen[0], viaChosen[1], base[1], e[1],
                        chosen[1], kExponentDigits);
    montgomeryPowerPair(viaPortable[0], base[0], e[0], portable[0], viaPortable[1], base[1], e[1],
                        portable[1], kExponentDigits);
    for (int h = 0; h < 2; ++h) {
        BigDigit one[kBigDigits], other[kBigDigits];
        montgomeryLeave(one, digits, viaChosen[h], chosen[h]);
        montgomeryLeave(other, digits, viaPortable[h], portable[h]);
        if (bnCmp(one, other, digits) != 0 || bnCmp(one, m[h], digits) >= 0) std::abort();
    }
}

void encodeField(uint8_t* field, size_t size, const BigDigit* a) {
    bnEncode(field, size, a, kBigDigits);
}

// The private operation on whatever key the input gives, against the recombination written
// out with divisions.
void checkPrivate(Reader& in, int halfDigits) {
    BigDigit p[kBigDigits], q[kBigDigits], dP[kBigDigits], dQ[kBigDigits], qInv[kBigDigits];
    BigDigit n[kBigProductDigits] = {}, c[kBigDigits];
    in.take(p, halfDigits);
    in.take(q, halfDigits);
    in.take(dP, halfDigits < kExponentDigits ? halfDigits : kExponentDigits);
    in.take(dQ, halfDigits < kExponentDigits ? halfDigits : kExponentDigits);
    in.take(qInv, halfDigits);
    p[0] |= 1;
    q[0] |= 1;
    bnMul(n, p, q, halfDigits);
    int digits = 2 * halfDigits;
    in.take(c, digits);
    bnMod(c, c, digits, n, digits);

    RsaPrivateKey key = {};
    key.bits = bnBitCount(n, digits);
    size_t k = (key.bits + 7) / 8;
    encodeField(key.modulus, kRsaMaxLength, n);
    encodeField(key.prime[0], kRsaPrimeLength, p);
    encodeField(key.prime[1], kRsaPrimeLength, q);
    encodeField(key.primeExponent[0], kRsaPrimeLength, dP);
    encodeField(key.primeExponent[1], kRsaPrimeLength, dQ);
    encodeField(key.coefficient, kRsaPrimeLength, qInv);
    uint8_t in8[kRsaMaxLength], ours[kRsaMaxLength], reference[kRsaMaxLength];
    bnEncode(in8, k, c, digits);
    if (rsaPrivateBlock(ours, k, in8, k, key) != 0) std::abort();

    // As the key's own lengths steer it: the longer prime's digit count for every operand.
    int pDigits = bnDigitCount(p, halfDigits), qDigits = bnDigitCount(q, halfDigits);
    int r = pDigits > qDigits ? pDigits : qDigits;
    BigDigit cp[kBigDigits], cq[kBigDigits], mp[kBigDigits], mq[kBigDigits], t[kBigDigits];
    BigDigit m[kBigProductDigits] = {}, mqWide[kBigProductDigits] = {};
    bnMod(cp, c, digits, p, r);
    bnMod(cq, c, digits, q, r);
    referencePower(mp, cp, dP, r, p, r);
    referencePower(mq, cq, dQ, r, q, r);
    bnMod(t, mq, r, p, r);
    if (bnCmp(mp, t, r) >= 0) {
        bnSub(t, mp, t, r);
    } else {
        bnSub(t, t, mp, r);
        bnSub(t, p, t, r);
    }
    bnModMul(t, t, qInv, p, r);
    bnMul(m, t, q, r);
    bnAssign(mqWide, mq, r);
    bnAdd(m, m, mqWide, 2 * r);
    bnEncode(reference, k, m, 2 * r);
    if (std::memcmp(ours, reference, k) != 0) std::abort();
}

}  // namespace

// First byte: the modulus size in digits (1 to 128) and which check; the rest, the numbers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int digits = 1 + (data[0] & 0x7F) % (kBigDigits - 1);
    Reader in{data + 1, size - 1};
    if (data[0] & 0x80) {
        checkPrivate(in, (digits + 1) / 2);
    } else {
        checkPower(in, digits);
        checkPair(in, digits);
    }
    return 0;
}
