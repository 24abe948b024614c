/*
 * Checks how error numbers become message texts through a catalogue, how odd patterns and long
 * texts come out, and how two tools turn error numbers into exit codes. MakeError returns the
 * error and also records it for LastError; UseCatalogue sets the texts that later calls look up.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/crc_exception.h"
#include "common/messages.h"
#include "common/top_level.h"

namespace {

const CatalogueEntry kTexts[] = {
    {42, "Cannot write to file '%s'."},
    {16, "%s% param is not applicable for '%s' format."},
    {22, "Input column count was %ld, expected %ld."},
    {55, "Bad value '%s%"},
    {81, "Session %1 refused, %d%% done"},
    {-2, "Timed out"},
};

class Messages : public ::testing::Test {
  protected:
    void SetUp() override { UseCatalogue(kTexts); }
};

TEST_F(Messages, FormAndPlaceholders) {
    EXPECT_EQ(MakeError(42, "out.htm")->message, "ERROR #42: Cannot write to file 'out.htm'.\n");
    EXPECT_EQ(LastError().number, 42);
    EXPECT_EQ(MakeError(22, 3L, 4L)->message, "ERROR #22: Input column count was 3, expected 4.\n");
    EXPECT_EQ(MakeError(-2)->message, "ERROR #-2: Timed out\n");
    EXPECT_EQ(MakeError(7)->message, "ERROR #7: Unknown Error.\n");
    EXPECT_EQ(MakeError(-7)->message, "ERROR #-7: Unknown Error.\n");
}

TEST_F(Messages, StrayPercentSignsPrintAsTheyStand) {
    // Plain printf would read the "% p" in "% param" as a pointer conversion and spend the second
    // value on it, leaving none for the format name.
    EXPECT_EQ(MakeError(16, "/fixed", "csv")->message,
              "ERROR #16: /fixed% param is not applicable for 'csv' format.\n");
    EXPECT_EQ(MakeError(55, "x")->message, "ERROR #55: Bad value 'x%\n");
    EXPECT_EQ(MakeError(81, 50)->message, "ERROR #81: Session %1 refused, 50% done\n");
    // A value holding "%" is printed unchanged, never used as a pattern.
    EXPECT_EQ(MakeError(42, "a%20b%s.htm")->message,
              "ERROR #42: Cannot write to file 'a%20b%s.htm'.\n");
    // A placeholder without a value prints nothing.
    EXPECT_EQ(MakeError(42)->message, "ERROR #42: Cannot write to file ''.\n");
}

TEST_F(Messages, LoadLimitCutsLongTexts) {
    static const std::string longText(3000, 'x');
    static const CatalogueEntry kLong[] = {{1, longText.c_str()}};
    UseCatalogue(kLong);
    std::string text;
    ASSERT_TRUE(LoadMessage(1, text));
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_FALSE(LoadMessage(2, text));
    UseCatalogue(kLong, MessageStyle{.loadBuffer = 4096, .formatLimit = 1024});
    // The larger load buffer no longer cuts the text first; formatLimit now cuts the finished
    // message, prefix included.
    EXPECT_EQ(MakeError(1)->message.size(), 1024u);
}

TEST(ExitCodes, ToolRules) {
    // -2 and -5000 just lose their sign, but -6992 gives 1008, which equals 8000 - 6992.
    EXPECT_EQ(PagepullExitCode(-6992), 1008);
    EXPECT_EQ(PagepullExitCode(-2), 2);
    EXPECT_EQ(PagepullExitCode(404), 404);
    EXPECT_EQ(PagepullExitCode(-5000), 5000);
    EXPECT_EQ(ChartleExitCode(3), 1303);
}

}  // namespace
