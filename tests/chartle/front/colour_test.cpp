/*
 * Checks that words and numbers become colour values, and that a colour list is dealt out in turn.
 * ParseColourList fills the list of the shared cycle object, either from the text itself or from a
 * file it names, and NextColour then walks that list and hands back a colour with a line pattern.
 * The cycle tests work on one process-wide object, so their fixture resets it around each test.
 */
#include "chartle/options/colour.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

TEST(ParseColour, NamesByTheirFirstLettersAndNumbersWithBasePrefixes) {
    // Red sits in the lowest byte, so red is 0x0000FF and blue 0xFF0000. "0377" is octal: 3*64 +
    // 7*8 + 7 = 255.
    struct Case {
        const char* text;
        ColourValue value;
    } const cases[] = {
        {"grey", 0x00FF00},
        {"gray", 0x808080},
        {"Brown", 0x000080},
        {"RED", 0x0000FF},
        {"0x0000FF", 0xFF},
        {"255", 0xFF},
        {"0377", 0xFF},
        {"-1", 0},
        {"  blue", 0xFF0000},
        {"transparent", kTransparent},
        {"navy", 0x800000},
        {"sea", 0x808000},
        {"olive", 0x008010},
        {"yellow", 0x00FFFF},
        {"magenta", 0xFF00FF},
        {"cyan", 0xFFFF00},
        {"white", 0xFFFFFF},
        {"black", 0},
        {"gr", 0},
        {"lime", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColour(c.text), c.value) << c.text;
}

class ColourCycleTest : public ::testing::Test {
  protected:
    // A list left by one test would otherwise shift the colours that the next one expects.
    void SetUp() override { TheColourCycle() = ColourCycle{}; }
    void TearDown() override { TheColourCycle() = ColourCycle{}; }
};

TEST_F(ColourCycleTest, InlineListCyclesWithTheNextPattern) {
    ParseColourList("red;blue, green");
    ColourValue colour = -1;
    int pattern = 0;
    const ColourValue expected[] = {0x0000FF, 0xFF0000, 0x00FF00, 0x0000FF};
    const int patterns[] = {kPatternSolid, kPatternSolid, kPatternSolid, kPatternDotted};
    for (int i = 0; i < 4; ++i) {
        NextColour(colour, pattern);
        EXPECT_EQ(colour, expected[i]);
        EXPECT_EQ(pattern, patterns[i]);
    }
    // Then dashed, dash-dot, and solid again.
    for (int state : {kPatternDashed, kPatternDashDot, kPatternSolid}) {
        // Three calls are one pass through the list, so each check lands on red, the first colour
        // of the next pattern.
        for (int i = 0; i < 3; ++i) NextColour(colour, pattern);
        EXPECT_EQ(pattern, state);
    }
}

TEST_F(ColourCycleTest, DefaultListHasEighteenColours) {
    ColourValue colour;
    int pattern;
    NextColour(colour, pattern);
    EXPECT_EQ(colour, 0xFF0000);
    // Calls 2 to 18 end on the last colour, still solid; call 19 wraps round and moves to dotted.
    for (int i = 1; i < 18; ++i) NextColour(colour, pattern);
    EXPECT_EQ(colour, 0x000000);
    EXPECT_EQ(pattern, kPatternSolid);
    NextColour(colour, pattern);
    EXPECT_EQ(colour, 0xFF0000);
    EXPECT_EQ(pattern, kPatternDotted);
}

TEST_F(ColourCycleTest, FileGivesOneColourALine) {
    auto path = std::filesystem::temp_directory_path() / ("colours-" + std::to_string(getpid()));
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // list is parsed.
    std::ofstream(path) << "red\n0x00FF00\nnavy\n";
    ParseColourList(path.c_str());
    std::filesystem::remove(path);
    EXPECT_EQ(TheColourCycle().list, (std::vector<ColourValue>{0x0000FF, 0x00FF00, 0x800000}));
}

TEST_F(ColourCycleTest, ValueWithoutColoursKeepsTheList) {
    ParseColourList(";,; ,");
    EXPECT_EQ(TheColourCycle().list, ColourCycle::DefaultColourList());
    auto path = std::filesystem::temp_directory_path() / ("empty-" + std::to_string(getpid()));
    std::ofstream{path};
    ParseColourList(path.c_str());
    std::filesystem::remove(path);
    EXPECT_EQ(TheColourCycle().list, ColourCycle::DefaultColourList());
}

}  // namespace
