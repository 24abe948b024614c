#pragma once

#include <cstring>

// Shifts of a little-endian digit array by 0 to (bits in a digit - 1) bits, for the 32-bit
// interface digits and the 64-bit digits of modular exponentiation alike. `a` may be `b`.
// Each returns the bits shifted out, at the far end of a digit.
template <typename Digit>
Digit shiftDigitsLeft(Digit* a, const Digit* b, unsigned bits, int n) {
    constexpr unsigned kWidth = sizeof(Digit) * 8;
    if (bits == 0) {
        if (a != b) std::memmove(a, b, sizeof(Digit) * n);
        return 0;
    }
    Digit carry = 0;
    for (int i = 0; i < n; ++i) {
        Digit v = b[i];
        a[i] = (v << bits) | carry;
        carry = v >> (kWidth - bits);
    }
    return carry;
}

template <typename Digit>
Digit shiftDigitsRight(Digit* a, const Digit* b, unsigned bits, int n) {
    constexpr unsigned kWidth = sizeof(Digit) * 8;
    if (bits == 0) {
        if (a != b) std::memmove(a, b, sizeof(Digit) * n);
        return 0;
    }
    Digit carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        Digit v = b[i];
        a[i] = (v >> bits) | carry;
        carry = v << (kWidth - bits);
    }
    return carry;
}
