/*
 * Implements the RC4 stream cipher: rc4SetKey shuffles a permutation under the key, and rc4Crypt
 * keeps shuffling it to draw key stream bytes. XOR undoes itself, so the same function encrypts
 * and decrypts, provided both sides start from the same key and process the bytes in the same
 * order.
 */
#include "pagepull/ssl/crypto/rc4.h"

void rc4SetKey(const uint8_t* key, size_t keyLength, Rc4State& state) {
    for (int n = 0; n < 256; ++n) state.perm[n] = uint8_t(n);
    uint8_t j = 0;
    for (size_t n = 0; n < 256; ++n) {
        uint8_t t = state.perm[n];
        // Short keys repeat through the modulo, and an empty key adds 0 instead of dividing by
        // zero.
        j = uint8_t(j + t + (keyLength ? key[n % keyLength] : 0));
        state.perm[n] = state.perm[j];
        state.perm[j] = t;
    }
    state.i = 0;
    state.j = 0;
}

void rc4Crypt(uint8_t* buffer, size_t length, Rc4State& state) {
    uint8_t i = state.i, j = state.j;
    uint8_t* perm = state.perm;
    for (size_t n = 0; n < length; ++n) {
        i = uint8_t(i + 1);
        uint8_t ti = perm[i];
        j = uint8_t(j + ti);
        uint8_t tj = perm[j];
        perm[i] = tj;
        perm[j] = ti;
        buffer[n] ^= perm[uint8_t(ti + tj)];
    }
    state.i = i;
    state.j = j;
}
