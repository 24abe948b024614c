/*
 * Pins how an option pattern becomes help text, first as a single form and then as aligned lines
 * built from keyword and help tables.
 */
#include "common/help_page.h"

#include <gtest/gtest.h>

namespace {

// v*alidate is shown as /va because v*ersion already takes v; without such a clash the star alone
// sets the short form.
TEST(OptionForm, ShortensAsFarAsTheScannerTakes) {
    const char* const version[] = {"v*ersion"};
    const char* const bar[] = {"li*ne", "ba*r"};
    EXPECT_EQ(OptionForm("t*imeout", {}), "/t[imeout]");
    EXPECT_EQ(OptionForm("post", {}), "/post");
    EXPECT_EQ(OptionForm("user-age*nt", {}), "/user-age[nt]");
    EXPECT_EQ(OptionForm("v*alidate", version), "/va[lidate]");
    EXPECT_EQ(OptionForm("ba*ckground", bar), "/bac[kground]");
    EXPECT_EQ(OptionForm("ba*r", version), "/ba[r]");
}

// A repeated keyword prints once, one without help gets a bare line, and [FILE] becomes [=FILE].
TEST(OptionLines, OneLineEachWithItsValue) {
    const char* const keywords[] = {"q*uiet", "post", "t*imeout", "q*uiet", "new"};
    const OptionHelp help[] = {
        {"q*uiet", nullptr, "no prompt"},
        {"post", "[FILE]", "POST it"},
        {"t*imeout", "SECONDS", "the wait"},
    };
    EXPECT_EQ(OptionLines(keywords, help),
              "  /q[uiet]                  no prompt\n"
              "  /post[=FILE]              POST it\n"
              "  /t[imeout]=SECONDS        the wait\n"
              "  /new\n");
}

}  // namespace
