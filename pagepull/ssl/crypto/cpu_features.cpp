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

// Whether the system saves the register `states` (xgetbv may run only where OSXSAVE is set)
// and cpuid's leaf 7 reports every feature bit of `features` in ebx.
bool savedAndReported(unsigned long long states, unsigned features) {
#if defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & (1u << 27))) return false;
    if ((enabledStates() & states) != states) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & features) == features;
#else
    (void)states;
    (void)features;
    return false;
#endif
}

// SSE and the upper halves of the AVX registers; AVX2, BMI1 and BMI2.
bool askAvx2AndBmi2() {
    return savedAndReported(0x6, (1u << 5) | (1u << 3) | (1u << 8));
}

// SSE, AVX, the mask registers and both halves of the upper vector registers; AVX-512 F,
// IFMA and VL.
bool askIfmaInstructions() {
    return savedAndReported(0xE6, (1u << 16) | (1u << 21) | (1u << 31));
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
