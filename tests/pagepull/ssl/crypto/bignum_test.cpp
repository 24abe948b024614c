/*
 * Checks the big-number routines against results computed by a Python script and against small
 * cases worked out by hand. Numbers are arrays of 32-bit digits, lowest digit first, and every
 * routine is told how many digits to use. Parse and Show translate between such arrays and hex
 * text through bnDecode and bnEncode, so a fault in those two would show up throughout;
 * ConversionsAndCounts tests them directly.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pagepull/ssl/crypto/bignum.h"
#include "tests/pagepull/ssl/crypto/python_reference.h"
#include "tests/pagepull/ssl/hex.h"

namespace {

// Has room for a full product, so operands and results fit the same type. Digits above the value
// are zero, which lets a short number be passed at any width up to that.
struct Number {
    BigDigit d[kBigProductDigits] = {};
};

Number Parse(const std::string& hex) {
    // FromHex reads pairs of characters, so an odd count gets a leading zero: the 15 characters
    // "123456789abcdef" become 16.
    std::string even = hex.size() % 2 ? "0" + hex : hex;
    Bytes bytes = FromHex(even);
    Number n;
    bnDecode(n.d, kBigProductDigits, bytes.data(), bytes.size());
    return n;
}

std::string Show(const BigDigit* a, int digits) {
    uint8_t bytes[kBigProductDigits * 4];
    bnEncode(bytes, digits * 4, a, digits);
    std::string hex = ToHex(bytes, digits * 4);
    // Leading zeros are dropped so that results held at different widths compare equal; zero
    // itself becomes "0".
    size_t first = hex.find_first_not_of('0');
    return first == std::string::npos ? "0" : hex.substr(first);
}

TEST(Bignum, AgreesWithPythonIntegers) {
    std::vector<std::string> lines = PythonReferenceLines("bignum_reference.py", "1");
    // Guards against a script that printed little or nothing, which would let the loop below pass
    // without testing much.
    ASSERT_GT(lines.size(), 2000u);
    int checked = 0;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        // Operands come first, then the expected results: two factors and their product; dividend,
        // divisor, quotient and remainder; base, exponent, modulus and power; number, modulus and
        // inverse.
        std::vector<Number> v;
        for (std::string field; in >> field;) v.push_back(Parse(field));
        BigDigit out[kBigProductDigits], rest[kBigDigits];
        if (op == "mul") {
            bnMul(out, v[0].d, v[1].d, kBigDigits);
            EXPECT_EQ(Show(out, kBigProductDigits), Show(v[2].d, kBigProductDigits)) << line;
        } else if (op == "div") {
            bnDiv(out, rest, v[0].d, kBigProductDigits, v[1].d, kBigDigits);
            EXPECT_EQ(Show(out, kBigProductDigits), Show(v[2].d, kBigProductDigits)) << line;
            EXPECT_EQ(Show(rest, kBigDigits), Show(v[3].d, kBigDigits)) << line;
        } else if (op == "modexp") {
            // The base is not reduced; given in all kBigDigits digits it is longer than the
            // modulus, too. An odd modulus also takes the public exponent's path; an even
            // one has the one division route for all.
            int digits = bnDigitCount(v[2].d, kBigDigits);
            bool odd = v[2].d[0] & 1;
            for (int baseDigits : {digits, kBigDigits}) {
                if (!odd && baseDigits != digits) continue;
                bnModExp(out, v[0].d, v[1].d, kBigDigits, v[2].d, baseDigits);
                EXPECT_EQ(Show(out, baseDigits), Show(v[3].d, kBigDigits)) << line;
            }
            if (odd) {
                bnModExpPublic(out, v[0].d, v[1].d, kBigDigits, v[2].d, digits);
                EXPECT_EQ(Show(out, digits), Show(v[3].d, kBigDigits)) << line;
            }
        } else if (op == "modinv") {
            int digits = bnDigitCount(v[1].d, kBigDigits);
            bnModInv(out, v[0].d, v[1].d, digits);
            EXPECT_EQ(Show(out, digits), Show(v[2].d, kBigDigits)) << line;
        } else {
            // An operation the chain does not know fails the test instead of being passed over.
            ADD_FAILURE() << line;
        }
        ++checked;
    }
    EXPECT_EQ(checked, int(lines.size()));
}

// The destination is also an operand in each of these calls, so a routine that overwrote a digit
// before its last use would give a wrong result.
TEST(Bignum, InPlaceOperations) {
    Number a = Parse("ffffffffffffffffffffffff"), b = Parse("123456789abcdef");
    BigDigit* x = a.d;
    // x is 2^96 - 1, so the sum is 2^96 + (b - 1): carry 1, with b - 1 left in the three digits.
    EXPECT_EQ(bnAdd(x, x, b.d, 3), 1u);  // carry out of three digits
    EXPECT_EQ(Show(x, 3), "123456789abcdee");
    // (b - 1) - b is -1, which borrows and leaves all bits set.
    EXPECT_EQ(bnSub(x, x, b.d, 3), 1u);
    EXPECT_EQ(Show(x, 3), "ffffffffffffffffffffffff");
    bnMul(x, x, x, 3);
    // (2^96 - 1)^2 = 2^192 - 2^97 + 1, which fills six digits.
    EXPECT_EQ(Show(x, 6), "fffffffffffffffffffffffe000000000000000000000001");
    Number m = Parse("fffffffffffffffffffffffd");
    bnMod(x, x, 6, m.d, 3);  // (m + 2)^2 mod m
    EXPECT_EQ(Show(x, 3), "4");
    bnModMul(x, x, x, m.d, 3);
    EXPECT_EQ(Show(x, 3), "10");
    // 0x10 is 2^4; shifted by 31 it becomes 2^35, moving into the second digit. Shifting right by
    // 4 gives 2^31, back in the lowest digit. No bits leave the three digits, so both calls return
    // 0.
    EXPECT_EQ(bnShiftLeft(x, x, 31, 3), 0u);
    EXPECT_EQ(Show(x, 3), "800000000");
    EXPECT_EQ(bnShiftRight(x, x, 4, 3), 0u);
    EXPECT_EQ(Show(x, 3), "80000000");
}

TEST(Bignum, ConversionsAndCounts) {
    const uint8_t bytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    BigDigit a[2];
    bnDecode(a, 2, bytes, sizeof bytes);
    // The bytes are big-endian: the last four form the lowest digit, and 00 01 the next. The value
    // is 0x102030405, 33 bits long.
    EXPECT_EQ(a[0], 0x02030405u);
    EXPECT_EQ(a[1], 0x0001u);
    EXPECT_EQ(bnBitCount(a, 2), 33u);
    EXPECT_EQ(bnDigitCount(a, 2), 2);
    uint8_t wide[10];
    bnEncode(wide, sizeof wide, a, 2);
    // Two digits fill 8 of the 10 bytes; the rest is padded with zeros at the front.
    EXPECT_EQ(ToHex(wide, sizeof wide), "00000000000102030405");
    BigDigit low[1];
    bnDecode(low, 1, bytes, sizeof bytes);  // keeps the low digit only
    EXPECT_EQ(low[0], 0x02030405u);
    bnAssign2Exp(a, 33, 2);
    // 2^33 is bit 1 of the second digit, as 33 - 32 = 1.
    EXPECT_EQ(a[1], 2u);
    EXPECT_EQ(bnCmp(a, a, 2), 0);
    bnAssignZero(a, 2);
    EXPECT_TRUE(bnIsZero(a, 2));
    EXPECT_EQ(bnBitCount(a, 2), 0u);
}

// Dividing by zero is defined here to give zero for quotient and remainder, and so is a power
// modulo zero. q and r start uninitialised, so the zeros must have been written by the calls.
TEST(Bignum, ZeroDivisorGivesZero) {
    Number c = Parse("1234567890"), zero;
    BigDigit q[kBigDigits], r[kBigDigits];
    bnDiv(q, r, c.d, kBigDigits, zero.d, kBigDigits);
    EXPECT_TRUE(bnIsZero(q, kBigDigits));
    EXPECT_TRUE(bnIsZero(r, kBigDigits));
    bnModExp(q, c.d, c.d, kBigDigits, zero.d, kBigDigits);
    EXPECT_TRUE(bnIsZero(q, kBigDigits));
}

}  // namespace
