#include "pagepull/ssl/crypto/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

bool askShaInstructions() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
#else
    return false;
#endif
}

bool askMultiplyAddInstructions() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    bool bmi2 = b & (1u << 8), adx = b & (1u << 19);
    return bmi2 && adx;
#else
    return false;
#endif
}

#if defined(__x86_64__)
__attribute__((target("xsave"))) unsigned long long enabledStates() {
    return _xgetbv(0);
}
#endif

bool askAvx2AndBmi2() {
#if defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & (1u << 27))) return false;  // OSXSAVE: xgetbv may run
    // SSE and the upper halves of the AVX registers.
    constexpr unsigned long long kStates = 0x6;
    if ((enabledStates() & kStates) != kStates) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    bool avx2 = b & (1u << 5), bmi1 = b & (1u << 3), bmi2 = b & (1u << 8);
    return avx2 && bmi1 && bmi2;
#else
    return false;
#endif
}

bool askIfmaInstructions() {
#if defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & (1u << 27))) return false;  // OSXSAVE: xgetbv may run
    // SSE, AVX, the mask registers and both halves of the upper vector registers.
    constexpr unsigned long long kStates = 0xE6;
    if ((enabledStates() & kStates) != kStates) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    bool avx512f = b & (1u << 16), ifma = b & (1u << 21), vl = b & (1u << 31);
    return avx512f && ifma && vl;
#else
    return false;
#endif
}

}  // namespace

bool cpuHasAvx2AndBmi2() {
    static const bool available = askAvx2AndBmi2();
    return available;
}

bool cpuHasIfmaInstructions() {
    static const bool available = askIfmaInstructions();
    return available;
}

bool cpuHasMultiplyAddInstructions() {
    static const bool available = askMultiplyAddInstructions();
    return available;
}

bool cpuHasShaInstructions() {
    static const bool available = askShaInstructions();
    return available;
}
