#pragma once

// How an exponentiation walks its exponent: fixed windows of w bits from the top.

#include "pagepull/ssl/crypto/bignum.h"

constexpr unsigned kMaxWindow = 5;

// The window width that costs the fewest products: squarings, one multiplication per
// window and the table's entries. An exponent of a public key, short and with few bits set,
// goes bit by bit.
inline unsigned windowBits(unsigned bits, bool secret) {
    if (!secret && bits <= 64) return 1;
    unsigned best = 1, bestCost = ~0u;
    for (unsigned w = 1; w <= kMaxWindow; ++w) {
        unsigned cost = (bits + w - 1) / w + (1u << w);
        if (cost < bestCost) {
            best = w;
            bestCost = cost;
        }
    }
    return best;
}

// The w exponent bits from bit `position` up.
inline unsigned windowAt(const BigDigit* e, int eDigits, unsigned position, unsigned w) {
    int index = int(position / kBigDigitBits);
    uint64_t v = e[index];
    if (index + 1 < eDigits) v |= uint64_t(e[index + 1]) << 32;
    return unsigned(v >> (position % kBigDigitBits)) & ((1u << w) - 1);
}
