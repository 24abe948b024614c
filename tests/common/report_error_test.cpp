/*
 * Checks that a report writes the catalogue text for its number to stderr, follows it with the
 * system's text when the error code is not zero, and returns the number.
 */
#include "common/report_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

const CatalogueEntry kTexts[] = {
    {5, "ERROR 5 : Error opening key '%s'"},
    {7, "ERROR 7 : Error getting value '%s' for key '%s'"},
};

TEST(ReportError, MessageLineThenSystemLine) {
    UseCatalogue(kTexts);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReportError(ENOENT, 7, "Name", "Software\\X"), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR 7 : Error getting value 'Name' for key 'Software\\X'\n"
              "         (No such file or directory)\n");

    testing::internal::CaptureStderr();
    // The "%s" inside the argument must come out as it is: arguments are inserted, never read as a
    // format.
    EXPECT_EQ(ReportError(0, 5, "a%sb"), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR 5 : Error opening key 'a%sb'\n");

    testing::internal::CaptureStderr();
    // 99 is not in kTexts, so the fallback text appears, still followed by the system line.
    EXPECT_EQ(ReportError(EACCES, 99), 99);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unknown Error\n         (Permission denied)\n");
}

TEST(ReportError, SystemText) {
    EXPECT_EQ(SystemMessageText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemMessageText(EOPNOTSUPP), "Operation not supported");
    EXPECT_EQ(SystemMessageText(123456), "");
}

}  // namespace
