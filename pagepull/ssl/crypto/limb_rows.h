#pragma once

// The inner step of multiplying and reducing: t[0..n) += a[0..n) * b over 64-bit limbs, least
// significant first, the limb carried out returned. Each runs the same instructions for every
// value. addRow<false> is portable; addRow<true> and the fixed runs need mulx (BMI2) and adcx
// and adox (ADX) and exist on x86-64 only.

#include <cstddef>
#include <cstdint>

using Limb = uint64_t;
using DoubleLimb = unsigned __int128;

// t[0..n) += a[0..n) * b, returning the limb carried out, for n from 1.
template <bool Adx>
inline Limb addRow(Limb* t, const Limb* a, Limb b, int n);

template <>
inline Limb addRow<false>(Limb* t, const Limb* a, Limb b, int n) {
    Limb carry = 0;
    for (int j = 0; j < n; ++j) {
        DoubleLimb p = DoubleLimb(b) * a[j] + t[j] + carry;
        t[j] = Limb(p);
        carry = Limb(p >> 64);
    }
    return carry;
}

#if defined(__x86_64__)
// mulx leaves the flags alone, adcx carries through CF only and adox through OF only, so
// the low halves of the products and the high halves of the ones before add up in two
// chains at once; lea and jrcxz keep the loops off the flags. Four limbs a turn, then one.
template <>
inline Limb addRow<true>(Limb* t, const Limb* a, Limb b, int n) {
    Limb carry, low, high;
    size_t quads = size_t(n) / 4, singles = size_t(n) % 4;
#define ROW_STEP(offset)          \
    "mulx " #offset               \
    "(%[a]), %[low], %[high]\n\t" \
    "adcx " #offset               \
    "(%[t]), %[low]\n\t"          \
    "adox %[carry], %[low]\n\t"   \
    "mov %[low], " #offset        \
    "(%[t])\n\t"                  \
    "mov %[high], %[carry]\n\t"
    __asm__(
        "xor %k[carry], %k[carry]\n\t"  // also clears CF and OF
        "jrcxz 2f\n\t"
        "1:\n\t" ROW_STEP(0) ROW_STEP(8) ROW_STEP(16) ROW_STEP(24)
        "lea 32(%[a]), %[a]\n\t"
        "lea 32(%[t]), %[t]\n\t"
        "lea -1(%[count]), %[count]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "mov %[singles], %[count]\n\t"
        "jrcxz 4f\n\t"
        "3:\n\t" ROW_STEP(0)
        "lea 8(%[a]), %[a]\n\t"
        "lea 8(%[t]), %[t]\n\t"
        "lea -1(%[count]), %[count]\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n\t"
        "4:\n\t"
        "mov $0, %k[low]\n\t"
        "adcx %[low], %[carry]\n\t"
        "adox %[low], %[carry]\n\t"
        : [t] "+r"(t), [a] "+r"(a), [count] "+c"(quads), [carry] "=&r"(carry),
          [low] "=&r"(low), [high] "=&r"(high)
        : "d"(b), [singles] "r"(singles)
        : "cc", "memory");
    return carry;
}

// The same over N limbs known in advance, one straight run of steps.
#define ROW_STEPS4(base) \
    ROW_STEP(base + 0) ROW_STEP(base + 8) ROW_STEP(base + 16) ROW_STEP(base + 24)
#define ROW_STEPS16(base) \
    ROW_STEPS4(base + 0) ROW_STEPS4(base + 32) ROW_STEPS4(base + 64) ROW_STEPS4(base + 96)
template <int N>
inline Limb addFixedRow(Limb* t, const Limb* a, Limb b) {
    static_assert(N == 4 || N == 8 || N == 16 || N == 32);
    Limb carry, low, high;
#define FIXED_ROW(steps)                                                 \
    __asm__("xor %k[carry], %k[carry]\n\t" steps                         \
            "mov $0, %k[low]\n\t"                                        \
            "adcx %[low], %[carry]\n\t"                                  \
            "adox %[low], %[carry]\n\t"                                  \
            : [carry] "=&r"(carry), [low] "=&r"(low), [high] "=&r"(high) \
            : [t] "r"(t), [a] "r"(a), "d"(b)                             \
            : "cc", "memory")
    if constexpr (N == 4) {
        FIXED_ROW(ROW_STEPS4(0));
    } else if constexpr (N == 8) {
        FIXED_ROW(ROW_STEPS4(0) ROW_STEPS4(32));
    } else if constexpr (N == 16) {
        FIXED_ROW(ROW_STEPS16(0));
    } else {
        FIXED_ROW(ROW_STEPS16(0) ROW_STEPS16(128));
    }
#undef FIXED_ROW
    return carry;
}
#undef ROW_STEPS16
#undef ROW_STEPS4
#undef ROW_STEP
#endif

// A whole row of n limbs: the straight run where the count is known and the instructions are
// there.
template <int N, bool Adx>
inline Limb addWholeRow(Limb* t, const Limb* a, Limb b, int n) {
#if defined(__x86_64__)
    if constexpr (Adx && N != 0) return addFixedRow<N>(t, a, b);
#endif
    return addRow<Adx>(t, a, b, n);
}
