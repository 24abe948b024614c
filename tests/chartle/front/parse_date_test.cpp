/*
 * Feeds date texts to the parser and compares each result with a number of seconds since 1970. A
 * fixed present moment, kNow, supplies the parts a text omits, so results do not depend on when
 * the tests run. The fixture sets the process-wide TZ variable to UTC before each test and
 * restores it afterwards; one test switches to a zone with daylight saving time. The last test
 * sets the general parser beside the stricter one for type detection.
 */
#include "chartle/data/parse_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Monday 15 June 2026, 10:20:30 UTC: the parts of a date that a text leaves out.
constexpr time_t kNow = 1781518830;

class ParseDateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // The text is copied before UseZone runs, since setenv may invalidate the pointer getenv
        // returned.
        savedZone_ = zone != nullptr ? zone : "";
        // An unset TZ and an empty one mean different things to the C library, so TearDown needs
        // this flag to tell them apart.
        hadZone_ = zone != nullptr;
        UseZone("UTC0");
    }
    void TearDown() override {
        if (hadZone_) {
            setenv("TZ", savedZone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        // Without tzset the C library may go on using the zone it read before.
        tzset();
    }

  private:
    std::string savedZone_;
    bool hadZone_ = false;
};

// Many rows name one moment, 875628300: midnight, 875577600, plus 50700 seconds for 14:05. A
// written offset is subtracted, so +0500 gives 18000 less. Two-digit years split between 49 and
// 50, read as 2049 and 1950. A failed parse gives -1, but dates before 1970 are negative too, so a
// test for less than zero would not detect failure.
TEST_F(ParseDateTest, WrittenForms) {
    struct Case {
        const char* text;
        int64_t seconds;
    } const cases[] = {
        {"30 Sep 1997 14:05:00 GMT", 875628300},
        {"30 Sep 1997 2:05 pm GMT", 875628300},
        {"30 Sep 1997 2:05:00 pm", 875628300},
        {"30 Sep 1997 14:05", 875628300},
        {"9/30/97 2:05 pm", 875628300},
        {"2:05:00 pm GMT 30 Sep 1997", 875628300},
        {"2:05 pm GMT 30 Sep 1997", 875628300},
        {"14:05 GMT 30 Sep 1997", 875628300},
        {"2:05:00 pm 30 Sep 1997", 875628300},
        {"14:05:00 30 Sep 1997", 875628300},
        {"14:05 30 Sep 1997", 875628300},
        {"Tue, 30 Sep 1997 2:05:00 pm GMT", 875628300},
        {"Tue, 30 Sep 1997 14:05:00 GMT", 875628300},
        {"Tue, 30 Sep 1997 2:05 pm GMT", 875628300},
        {"Tue, 30 Sep 1997 2:05:00 pm", 875628300},
        {"Tue, 30 Sep 1997 2:05 pm", 875628300},
        {"Tuesday, 30 September 1997 14:05", 875628300},
        {"Tue Sep 30 2:05:00 pm GMT 1997", 875628300},
        {"Tue Sep 30 2:05 pm GMT 1997", 875628300},
        {"Tue Sep 30 14:05 GMT 1997", 875628300},
        {"2:05:00 pm", 1781532300},
        {"14:05:09", 1781532309},
        {"14:05", 1781532300},
        {"30 sep 1997 2:05:00 PM gmt", 875628300},
        {"30 Sep 1997 14:05 +0500", 875628300 - 18000},
        {"30 Sep 1997 14:05:00 edt", 875628300 + 14400},
        {"30 Sep 1997 14:05:00 z", 875628300},  // "z" is no zone: read without one
        {"30 Sep 1997 14:05:09", 875628309},
        {"30 Sep 1997 2:05 pm", 875628300},
        {"Tue, 30 Sep 1997 14:05 pst", 875628300 + 28800},
        {"Tue, 30 Sep 1997 14:05:00", 875628300},
        {"Tue Sep 30 14:05:00 GMT 1997", 875628300},
        {"14:05:00 GMT 30 Sep 1997", 875628300},
        {"2:05 pm 30 Sep 1997", 875628300},
        {"9/30/97", 875577600},
        {"9/30/97 2:05:07 pm", 875628300},  // seconds written are dropped here
        {"9/30/1997 14:05", 875628300},
        {"1997-09-30", 875577600},
        {"1997-09-30 14:05:00", 875628300},
        {"1997-09-30 14:05", 875628300},
        {"1997-09-30T14:05:09", 875628309},
        {"1997-09-30T14:05", 875628300},
        {"1997-09-30T14:05:00Z", 875628300},
        {"1997-09-30T14:05:00.250Z", 875628300},
        {"1997-09-30T16:05:00+02:00", 875628300},
        {"1997-09-30 09:05-0500", 875628300},
        {"1997-09-30T15:05+01", 875628300},
        {"9/30", 1790726400},
        {"970930", 875577600 + 37230},  // keeps the time of day
        {"30 Sep 1997", 875577600},
        {"Sep 30 1997", 875577600},
        {"Sep 30, 1997", 875577600},
        {"Sep 1997", 873072000},
        {"September", 1788220800},
        {"  \t12:30 am", 1781483400},
        {"12:30 pm", 1781526600},
        {"1/1/49", 2493072000},
        {"1/1/50", -631152000},
        {"971301", -1},
        {"97093", -1},
        {"9709301", -1},
        {"Fooday, 30 Sep 1997 14:05", -1},
        {"30 Sep 1997 14:05 xm", 875628300},  // trailing text is left unread
        {"n/a", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text, kNow), c.seconds) << c.text;
}

TEST_F(ParseDateTest, LocalTimeFollowsDaylightSavingTime) {
    UseZone("EST5EDT,M3.2.0,M11.1.0");
    // Daylight time applies on 30 September, so local midnight is 04:00 UTC; on 15 January it is
    // 05:00, and 853286400 + 18000 gives 853304400.
    EXPECT_EQ(ParseDate("9/30/97", kNow), 875577600 + 4 * 3600);
    EXPECT_EQ(ParseDate("1/15/97", kNow), 853304400);
    // A written zone wins over the local one.
    EXPECT_EQ(ParseDate("30 Sep 1997 14:05:00 GMT", kNow), 875628300);
    EXPECT_EQ(ParseDate("1997-09-30T14:05:00Z", kNow), 875628300);
}

TEST_F(ParseDateTest, LoneMonthNameIsNoDateForTypeDetection) {
    // ParseDate fills in day 1 and takes the year 2026 from kNow, while detection refuses the same
    // text until a year follows.
    EXPECT_EQ(ParseDate("Jan", kNow), 1767225600);
    EXPECT_EQ(ParseDateForDetection("Jan"), -1);
    EXPECT_GT(ParseDateForDetection("Jan 2020"), 0);
}

}  // namespace
