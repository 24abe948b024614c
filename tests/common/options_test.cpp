/*
 * Exercises the command-line scanner: matching keyword patterns, fetching options, taking
 * positional arguments and finding unknown options. Args builds a writable argument vector and
 * registers it through SetArgs; later calls such as GetOption and TakeArg name no vector and work
 * on the registered one. Taking an argument closes the gap and lowers the count, so the order of
 * calls within a test matters. For the same reason the GetOption tables build a new Args for each
 * row.
 */
#include "common/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns an argument vector the scanner can edit in place.
class Args {
  public:
    Args(std::initializer_list<const char*> args, KeywordMatch match = KeywordMatch::Strict) {
        // All strings are stored before any pointer is taken, because growth of storage_ can move
        // them and leave earlier pointers dangling.
        for (const char* arg : args) storage_.emplace_back(arg);
        for (std::string& arg : storage_) argv_.push_back(arg.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(storage_.size());
        SetArgs(&argc_, argv_.data(), match);
    }

    int count() const { return argc_; }
    std::vector<std::string> Remaining() const {
        std::vector<std::string> out;
        for (int i = 0; i < argc_; ++i) out.emplace_back(argv_[i]);
        return out;
    }
    bool NullTerminated() const { return argv_[argc_] == nullptr; }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

// Keeps a null result apart from an empty value, and avoids building a std::string from null,
// which is undefined.
std::string ValueOf(const char* value) {
    return value ? value : "<null>";
}

// The star ends the shortest accepted form: t*imeout takes t, ti and timeout in either letter
// case, but timer departs from the word and fails. A pattern without a star needs the whole word.
// A value follows = or :, and a match without one gives an empty string.
TEST(MatchKeyword, AbbreviationsAndValues) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* value;  // null: no match
    } cases[] = {
        {"t*imeout", "t", ""},
        {"t*imeout", "ti", ""},
        {"t*imeout", "TIME=5", "5"},
        {"t*imeout", "timeout:5", "5"},
        {"t*imeout", "Timeout", ""},
        {"t*imeout", "timer", nullptr},
        {"t*imeout", "timeoutx", nullptr},
        {"post", "post", ""},
        {"post", "POST=file", "file"},
        {"post", "pos", nullptr},
        {"user-age*nt", "user-age", ""},
        {"user-age*nt", "user-agent=x", "x"},
        {"u*sername", "user=", ""},
        {"t*imeout", "", nullptr},
        {"le*gend", "legend :0", nullptr},
    };
    // Built for the strict mode it sets, under which "legend :0" fails; the loop never uses the
    // object itself.
    Args args({"prog"});
    for (const Case& c : cases) {
        const char* got = MatchKeyword(c.pattern, c.text);
        EXPECT_EQ(ValueOf(got), ValueOf(c.value)) << c.pattern << " / " << c.text;
    }
    EXPECT_EQ(MatchKeyword("t*imeout", nullptr), nullptr);
}

TEST(MatchKeyword, BlankTolerantVariantSkipsWhiteSpaceBeforeTheSeparator) {
    Args args({"prog"}, KeywordMatch::BlankTolerant);
    EXPECT_EQ(ValueOf(MatchKeyword("le*gend", "legend :0")), "0");
    EXPECT_EQ(ValueOf(MatchKeyword("le*gend", "legend\t= red")), " red");
    EXPECT_EQ(ValueOf(MatchKeyword("le*gend", "legend ")), "");
    EXPECT_EQ(MatchKeyword("le*gend", "legend x"), nullptr);
}

// A prefix of no or ! gives the third argument, even when a value follows. The keyword's own
// spelling wins over the prefix: /no is a plain match for no*rmal, but for q*uiet it is a prefix
// with nothing behind it, which leaves the default.
TEST(GetOption, NegationRules) {
    struct Case {
        const char* pattern;
        const char* arg;
        const char* expected;
    } cases[] = {
        {"q*uiet", "/noquiet", "NEG"},   {"q*uiet", "/!quiet", "NEG"},
        {"q*uiet", "/noquiet=1", "NEG"}, {"q*uiet", "/no", "DEF"},
        {"q*uiet", "/!", "DEF"},         {"no*rmal", "/no", ""},
        {"no*rmal", "/norm", ""},        {"no*rmal", "/normal", ""},
        {"no*rmal", "/nonormal", "NEG"}, {"no*rmal", "/!normal", "NEG"},
        {"p*assword", "/nop", "NEG"},    {"u*sername", "-user=", ""},
        {"u*sername", "/user", ""},      {"t*imeout", "/", "DEF"},
        {"t*imeout", "-", "DEF"},
    };
    for (const Case& c : cases) {
        Args args({"prog", c.arg});
        EXPECT_EQ(ValueOf(GetOption(c.pattern, "DEF", "NEG")), c.expected)
            << c.pattern << " / " << c.arg;
    }
}

TEST(GetOption, TakesTheFirstMatchAndKeepsTheVectorNullTerminated) {
    Args args({"prog", "file", "/u=a", "/x", "/u=b"});
    EXPECT_EQ(ValueOf(GetOption("u*sername", nullptr, nullptr)), "a");
    EXPECT_EQ(args.Remaining(), (std::vector<std::string>{"prog", "file", "/x", "/u=b"}));
    EXPECT_TRUE(args.NullTerminated());
    EXPECT_EQ(ValueOf(GetOption("u*sername", nullptr, nullptr)), "b");
    EXPECT_EQ(ValueOf(GetOption("u*sername", "none", nullptr)), "none");
    EXPECT_EQ(args.count(), 3);
    EXPECT_TRUE(args.NullTerminated());
}

// In these rows False, false and 0 give 0, no and yes both give 1, and a lone dash gives the
// default.
TEST(GetBoolOption, ValueMapping) {
    struct Case {
        const char* arg;
        int expected;  // with a default of 7
    } cases[] = {
        {"/quiet", 1},       {"/quiet=no", 1}, {"/quiet=False", 0},
        {"/quiet=false", 0}, {"/quiet=0", 0},  {"/quiet=-", 7},
        {"/noquiet", 0},     {"/other", 7},    {"/quiet=yes", 1},
    };
    for (const Case& c : cases) {
        Args args({"prog", c.arg});
        EXPECT_EQ(GetBoolOption("q*uiet", 7), c.expected) << c.arg;
    }
}

// Positions count the program name as 0, and FindArg returns the argument count when there is no
// such position. Taking number 1 renumbers the rest, so the same call then yields "two".
TEST(PositionalArguments, FindAndTake) {
    Args args({"prog", "/opt", "one", "-x", "two"});
    EXPECT_EQ(FindArg(0), 0);
    EXPECT_EQ(FindArg(1), 2);
    EXPECT_EQ(FindArg(2), 4);
    EXPECT_EQ(FindArg(3), args.count());
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "one");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "two");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "none");
    EXPECT_EQ(args.Remaining(), (std::vector<std::string>{"prog", "/opt", "-x"}));
    EXPECT_TRUE(args.NullTerminated());
}

TEST(PositionalArguments, ALoneDashIsAFileName) {
    Args args({"prog", "-", "/", "-x"});
    EXPECT_FALSE(IsOptionArgument(1));
    EXPECT_TRUE(IsOptionArgument(2));
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "-");
    EXPECT_EQ(args.Remaining(), (std::vector<std::string>{"prog", "/", "-x"}));
}

TEST(PositionalArguments, ProgramStartedByAnAbsolutePathIsStillNumberZero) {
    Args args({"/usr/bin/prog", "/opt", "one"});
    EXPECT_EQ(FindArg(0), 0);
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "one");
}

}  // namespace

namespace {

// A slash argument is a path here when another slash comes before any = or :. In "/q=select a/b
// from t" the second slash belongs to the value, and -x/y starts with a dash, so both stay
// options.
TEST(PositionalArguments, AbsolutePathsAreNotOptions) {
    Args args({"prog", "/srv/data/db.sqlite", "/q=select a/b from t", "/d=/srv/db", "/o:/tmp/x",
               "/tmp/x.csv", "/help", "-x/y"});
    EXPECT_EQ(ValueOf(GetOption("q*uery", nullptr, nullptr)), "select a/b from t");
    EXPECT_EQ(ValueOf(GetOption("d*atabase", nullptr, nullptr)), "/srv/db");
    EXPECT_EQ(ValueOf(GetOption("o*utputfile", nullptr, nullptr)), "/tmp/x");
    // A path is never taken for an option, even one whose keyword it begins with.
    EXPECT_EQ(ValueOf(GetOption("s*rv", "none", nullptr)), "none");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "/srv/data/db.sqlite");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "/tmp/x.csv");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "none");
    EXPECT_EQ(args.Remaining(), (std::vector<std::string>{"prog", "/help", "-x/y"}));
    EXPECT_TRUE(IsOptionArgument(1));
    EXPECT_TRUE(IsOptionArgument(2));
}

TEST(PositionalArguments, DoubleDashEndsTheOptions) {
    Args args({"prog", "/a", "--", "/b", "-c", "--", "d"});
    // SetArgs has already removed the first --, leaving six of seven arguments; the later one is
    // an ordinary argument.
    EXPECT_EQ(args.count(), 6);
    EXPECT_EQ(ValueOf(GetOption("b", "none", nullptr)), "none");
    EXPECT_EQ(ValueOf(GetOption("a", "none", nullptr)), "");
    // Index 1 is now /b, because taking /a moved everything down; the point where options end
    // moved with it.
    EXPECT_FALSE(IsOptionArgument(1));
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "/b");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "-c");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "--");
    EXPECT_EQ(ValueOf(TakeArg(1, "none")), "d");
    EXPECT_TRUE(args.NullTerminated());
}

}  // namespace

namespace {

// The scan only looks: it returns the whole offending argument, or null when there is none. /no is
// reported because no keyword follows the prefix.
TEST(FindUnknownOption, PlainAndNegatedKeywordsAreKnown) {
    const char* const keywords[] = {"f*ormat", "n*ames", "tail*delim"};
    struct Case {
        const char* arg;
        const char* unknown;
    } cases[] = {
        {"/format=pipe", nullptr},      {"-f", nullptr},
        {"/nonames", nullptr},          {"/!tail", nullptr},
        {"/formt=pipe", "/formt=pipe"}, {"/no", "/no"},
        {"/srv/db.sqlite", nullptr},  // a path, not an option
    };
    for (const Case& c : cases) {
        Args args({"prog", "positional", c.arg});
        EXPECT_EQ(ValueOf(FindUnknownOption(keywords)), ValueOf(c.unknown)) << c.arg;
        EXPECT_EQ(args.count(), 3) << "nothing is removed";
    }
}

}  // namespace
