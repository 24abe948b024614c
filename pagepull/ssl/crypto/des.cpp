#include "pagepull/ssl/crypto/des.h"

#include <array>
#include <iterator>

#include "pagepull/ssl/crypto/wipe.h"

namespace {

// Bit positions count from 1 at the most significant bit, as the standard writes them.
constexpr uint8_t kPerm[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                               2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Positions 8, 16 and so on up to 64, the parity bit of each key byte, do not appear here, so they
// have no effect on the round keys.
constexpr uint8_t kPermutedChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Output bit k (from 1, most significant first) of an n-bit result is input bit table[k - 1]
// of a width-bit input.
template <class Table>
constexpr uint64_t permute(uint64_t input, unsigned width, const Table& table) {
    uint64_t out = 0;
    // Position 1 is the top bit, hence the shift by width - table[k]: entry 58 at width 64 reads
    // the bit at shift 6. Earlier bits move up on each pass, so the first entry ends up highest.
    for (size_t k = 0; k < std::size(table); ++k)
        out = (out << 1) | ((input >> (width - table[k])) & 1);
    return out;
}

// S-box i followed by the permutation P, for each 6-bit input.
constexpr std::array<std::array<uint32_t, 64>, 8> makeSpTables() {
    std::array<std::array<uint32_t, 64>, 8> sp{};
    for (int box = 0; box < 8; ++box) {
        for (int six = 0; six < 64; ++six) {
            // The outer two of the six bits pick the row and the inner four the column: 27 is
            // 011011, so row 1, column 13, which in the first box holds 5.
            int row = ((six >> 4) & 2) | (six & 1);
            int column = (six >> 1) & 15;
            uint64_t nibble = kSBoxes[box][row * 16 + column];
            // P expects the output of box 0 in the top four bits and that of box 7 in the lowest
            // four.
            sp[box][six] = uint32_t(permute(nibble << (28 - 4 * box), 32, kPerm));
        }
    }
    return sp;
}

constexpr auto kSp = makeSpTables();

inline uint32_t rotateRight(uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

// The expansion E takes overlapping 6-bit groups of r, wrapping around at both ends. Rotated
// right by 3, r holds the groups of S-boxes 1, 3, 5 and 7 in the low six bits of its bytes
// (most significant byte first); rotated left by 1, those of boxes 2, 4, 6 and 8. The round
// key is laid out the same way, so one XOR per word mixes it in.
inline uint32_t feistel(uint32_t r, const uint32_t key[2]) {
    uint32_t odd = rotateRight(r, 3) ^ key[0], even = rotateRight(r, 31) ^ key[1];
    return kSp[0][(odd >> 24) & 0x3F] | kSp[2][(odd >> 16) & 0x3F] | kSp[4][(odd >> 8) & 0x3F] |
           kSp[6][odd & 0x3F] | kSp[1][(even >> 24) & 0x3F] | kSp[3][(even >> 16) & 0x3F] |
           kSp[5][(even >> 8) & 0x3F] | kSp[7][even & 0x3F];
}

// Exchanges the bits of b under mask with those of a under mask << shift.
inline void swapBits(uint32_t& a, uint32_t& b, unsigned shift, uint32_t mask) {
    uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// The initial permutation as five exchanges of bit groups between the halves and within
// them; the final permutation undoes them in reverse order.
inline void initialPermutation(uint32_t& l, uint32_t& r) {
    swapBits(l, r, 4, 0x0f0f0f0f);
    swapBits(l, r, 16, 0x0000ffff);
    swapBits(r, l, 2, 0x33333333);
    swapBits(r, l, 8, 0x00ff00ff);
    swapBits(l, r, 1, 0x55555555);
}

inline void finalPermutation(uint32_t& l, uint32_t& r) {
    swapBits(l, r, 1, 0x55555555);
    swapBits(r, l, 8, 0x00ff00ff);
    swapBits(r, l, 2, 0x33333333);
    swapBits(l, r, 16, 0x0000ffff);
    swapBits(l, r, 4, 0x0f0f0f0f);
}

uint64_t loadBlock(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void storeBlock(uint64_t v, uint8_t* p) {
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
}

template <bool Encrypt>
uint64_t desBlock(uint64_t block, const DesSchedule& schedule) {
    uint32_t l = uint32_t(block >> 32), r = uint32_t(block);
    initialPermutation(l, r);
    // Two rounds a turn, so the halves trade places by renaming.
    for (int round = 0; round < 16; round += 2) {
        l ^= feistel(r, schedule.roundKeys[Encrypt ? round : 15 - round]);
        r ^= feistel(l, schedule.roundKeys[Encrypt ? round + 1 : 14 - round]);
    }
    // The last round does not swap the halves.
    finalPermutation(r, l);
    return (uint64_t(r) << 32) | l;
}

}  // namespace

// Keeps the upper seven bits of each byte and sets the lowest so that the count of ones is odd:
// 0x00 becomes 0x01, while 0xFE already has seven ones and stays.
void desSetOddParity(uint8_t key[8]) {
    for (int i = 0; i < 8; ++i) {
        uint8_t high = key[i] & 0xFE;
        int ones = __builtin_popcount(high);
        key[i] = high | uint8_t((ones & 1) == 0);
    }
}

void desKeySchedule(const uint8_t key[8], DesSchedule& schedule) {
    uint64_t cd = permute(loadBlock(key), 64, kPermutedChoice1);
    uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF, d = uint32_t(cd) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        unsigned n = kRotations[round];
        c = ((c << n) | (c >> (28 - n))) & 0x0FFFFFFF;
        d = ((d << n) | (d >> (28 - n))) & 0x0FFFFFFF;
        uint64_t k = permute((uint64_t(c) << 28) | d, 56, kPermutedChoice2);
        uint32_t odd = 0, even = 0;  // the groups of boxes 1, 3, 5, 7 and of 2, 4, 6, 8
        for (int box = 0; box < 8; box += 2) {
            odd = (odd << 8) | (uint32_t(k >> (42 - 6 * box)) & 0x3F);
            even = (even << 8) | (uint32_t(k >> (36 - 6 * box)) & 0x3F);
        }
        schedule.roundKeys[round][0] = odd;
        schedule.roundKeys[round][1] = even;
    }
    c = d = 0;
    secureWipeObject(cd);
}

void desCbc(const uint8_t* input, uint8_t* output, size_t length, const DesSchedule& schedule,
            const uint8_t iv[8], bool encrypt) {
    uint64_t chain = loadBlock(iv);
    for (size_t offset = 0; offset + 8 <= length; offset += 8) {
        uint64_t block = loadBlock(input + offset);
        uint64_t result;
        if (encrypt) {
            result = desBlock<true>(block ^ chain, schedule);
            chain = result;
        } else {
            result = desBlock<false>(block, schedule) ^ chain;
            chain = block;
        }
        storeBlock(result, output + offset);
    }
    secureWipeObject(chain);
}
