#pragma once

#include <cstddef>
#include <cstdint>

// The two ways of folding whole 128-byte blocks into the SHA-512 state. sha512Update takes the
// vector path where cpuHasAvx2AndBmi2() says so, the portable code otherwise; the vector
// path must not be called elsewhere.
void sha512BlocksPortable(uint64_t state[8], const uint8_t* blocks, size_t count);
void sha512BlocksVector(uint64_t state[8], const uint8_t* blocks, size_t count);

extern const uint64_t kSha512RoundConstants[80];

inline uint64_t sha512Rotr(uint64_t x, unsigned n) {
    return (x >> n) | (x << (64 - n));
}

// One round, shared by both paths. The caller renames the variables from round to round
// instead of moving them along, so only d and h change; `wk` is the round's message word plus
// its constant. The sums are ordered so that the parts known early are added first.
inline void sha512Round(uint64_t a, uint64_t b, uint64_t c, uint64_t& d, uint64_t e, uint64_t f,
                        uint64_t g, uint64_t& h, uint64_t wk) {
    uint64_t early = h + wk + (g ^ (e & (f ^ g)));
    uint64_t sigma1 = sha512Rotr(e, 14) ^ sha512Rotr(e, 18) ^ sha512Rotr(e, 41);
    uint64_t sigma0 = sha512Rotr(a, 28) ^ sha512Rotr(a, 34) ^ sha512Rotr(a, 39);
    d += early;
    d += sigma1;
    h = early + sigma1 + (b ^ ((a ^ b) & (b ^ c))) + sigma0;
}
