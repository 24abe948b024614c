/*
 * Checks montgomeryPowerPair, which computes two modular powers in one call, against results from
 * a Python script. Each script line holds a digit count and two groups of modulus, base, exponent
 * and expected power. CheckPair prepares both moduli, converts the bases to Montgomery form, runs
 * the pair, converts back and compares, and the test repeats this for each row implementation.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/cpu_features.h"
#include "pagepull/ssl/crypto/montgomery.h"
#include "tests/pagepull/ssl/crypto/python_reference.h"
#include "tests/pagepull/ssl/hex.h"

namespace {

struct Number {
    BigDigit d[kBigDigits] = {};
};

Number Parse(const std::string& hex) {
    // An odd number of hex digits gets a leading zero to make whole bytes: "abc" becomes "0abc".
    Bytes bytes = FromHex(hex.size() % 2 ? "0" + hex : hex);
    Number n;
    bnDecode(n.d, kBigDigits, bytes.data(), bytes.size());
    return n;
}

enum class Rows { chosen, portable, multiplyAdd };

// Both exponentiations of a case through montgomeryPowerPair with the given rows; false when
// a result differs from Python's.
void CheckPair(const std::string& line, Rows rows) {
    std::istringstream in(line);
    int digits;
    in >> digits;
    // Entries 0 to 3 belong to the first half and 4 to 7 to the second, so 4 * h + 1 is the base
    // of half h.
    Number v[8];
    for (Number& n : v) {
        std::string field;
        in >> field;
        n = Parse(field);
    }
    Montgomery mont[2];
    Limb base[2][kLimbs], power[2][kLimbs];
    for (int h = 0; h < 2; ++h) {
        const Number& m = v[4 * h];
        int mDigits = bnDigitCount(m.d, kBigDigits);
        ASSERT_TRUE(montgomerySetup(mont[h], m.d, mDigits));
        if (rows == Rows::chosen) {
            // Where the processor has them, the served lengths take the paired kernel.
            bool served = mont[h].n == 8 || mont[h].n == 16 || mont[h].n == 32;
            EXPECT_EQ(mont[h].pairedIfma, served && cpuHasIfmaInstructions()) << line;
        } else {
            // Replaces the choice made during setup, so it must come after montgomerySetup.
            montgomeryChooseRows(mont[h], rows == Rows::multiplyAdd);
        }
        montgomeryEnter(base[h], v[4 * h + 1].d, kBigDigits, mont[h]);
    }
    montgomeryPowerPair(power[0], base[0], v[2].d, mont[0], power[1], base[1], v[6].d, mont[1],
                        digits);
    for (int h = 0; h < 2; ++h) {
        BigDigit out[kBigDigits] = {};
        montgomeryLeave(out, kBigDigits, power[h], mont[h]);
        EXPECT_EQ(bnCmp(out, v[4 * h + 3].d, kBigDigits), 0) << "half " << h << ": " << line;
    }
}

TEST(MontgomeryPair, AgreesWithPythonOnEveryPath) {
    std::vector<std::string> lines = PythonReferenceLines("montgomery_pair_reference.py");
    // A script that printed too few cases would otherwise pass unnoticed.
    ASSERT_EQ(lines.size(), 23u);
    std::vector<Rows> paths = {Rows::chosen, Rows::portable};
    // Running these rows on a processor without the instructions would crash the test.
    if (cpuHasMultiplyAddInstructions()) paths.push_back(Rows::multiplyAdd);
    for (Rows rows : paths) {
        for (const std::string& line : lines) CheckPair(line, rows);
    }
}

}  // namespace
