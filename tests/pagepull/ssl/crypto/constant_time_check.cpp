// Runs modular exponentiation with its secret inputs marked undefined for valgrind's
// memcheck, which then reports every branch and every memory address computed from them. Only the
// lengths stay defined: the top digit of the exponent and of the modulus, and the modulus's lowest
// byte (an odd modulus takes the Montgomery route). With --canary it branches on a secret on
// purpose, so the test that expects that run to fail shows the check sees such a branch.

#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "pagepull/ssl/crypto/bignum.h"

namespace {

uint32_t state = 20270103;

BigDigit nextDigit() {
    state = state * 1664525u + 1013904223u;
    return state ^ (state >> 13);
}

void markSecret(BigDigit* a, int digits) {
    // All but the top digit (the length) wholly, and the low digit from its second byte up.
    VALGRIND_MAKE_MEM_UNDEFINED(reinterpret_cast<uint8_t*>(a) + 1,
                                sizeof(BigDigit) * (digits - 1) - 1);
}

int exponentiate(int bits, bool canary) {
    int digits = bits / 32;
    BigDigit m[kBigDigits] = {}, b[kBigDigits] = {}, e[kBigDigits] = {}, out[kBigDigits];
    for (int i = 0; i < digits; ++i) {
        m[i] = nextDigit();
        b[i] = nextDigit();
        e[i] = nextDigit();
    }
    m[0] |= 1;
    m[digits - 1] |= 0x80000000u;
    b[digits - 1] &= 0x7fffffff;
    e[digits - 1] |= 0x80000000u;
    markSecret(m, digits);
    markSecret(e, digits);
    VALGRIND_MAKE_MEM_UNDEFINED(b, sizeof(BigDigit) * digits);
    bnModExp(out, b, e, digits, m, digits);
    if (canary && (e[digits / 2] & 1)) std::puts("secret bit set");
    VALGRIND_MAKE_MEM_DEFINED(out, sizeof out);
    return int(out[0] & 1);
}

}  // namespace

int main(int argc, char** argv) {
    bool canary = argc > 1 && std::strcmp(argv[1], "--canary") == 0;
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "run this under valgrind\n");
        return 2;
    }
    int odd = 0;
    for (int bits : {512, 1024, 2048, 4096}) odd += exponentiate(bits, canary);
    std::printf("4 exponentiations checked, %d odd results\n", odd);
    return 0;
}
