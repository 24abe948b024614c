#include "pagepull/ssl/crypto/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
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

}  // namespace

bool cpuHasMultiplyAddInstructions() {
    static const bool available = askMultiplyAddInstructions();
    return available;
}

bool cpuHasShaInstructions() {
    static const bool available = askShaInstructions();
    return available;
}
