/*
 * Checks how a command line becomes a ChartOptions. Parse builds an argument vector, hands it to
 * the option lookups through SetArgs and runs ParseChartOptions on default options. The lookups
 * take the arguments they use out of the vector, and what remains can be inspected afterwards.
 * Column delimiters, the colour cycle and the date format do not go into the result but into
 * process-wide settings, so the fixture resets those before each test. Argument files feed further
 * options into the same path.
 */
#include "chartle/option_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/crc_exception.h"
#include "common/options.h"
#include "resources/chartle_catalogue.h"

namespace {

namespace fs = std::filesystem;

class OptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseCatalogue(ChartleCatalogue());
        TheSplitterSettings() = SplitterSettings{};
        TheColourCycle() = ColourCycle{};
        DateFormat() = nullptr;
        dir_ = fs::temp_directory_path() /
               ("options-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        TheColourCycle() = ColourCycle{};
    }

    // Parses a command line (the program name is added); the arguments live in the fixture.
    ChartOptions Parse(const std::vector<std::string>& args) {
        // This frees the strings of the previous call. Read text fields such as a caption or a
        // path before parsing the next command line, as they may point into them.
        buffers_.clear();
        buffers_.emplace_back(std::string("chartle"));
        for (const std::string& arg : args) buffers_.push_back(arg);
        argv_.clear();
        // Pointers are taken only after all strings are in place. data() gives writable
        // characters, as a real argv would.
        for (std::string& buffer : buffers_) argv_.push_back(buffer.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(buffers_.size());
        // The lookups change argc_ and argv_ in place, so both are members that outlive this call
        // and Leftover can read them.
        SetArgs(&argc_, argv_.data(), KeywordMatch::BlankTolerant);
        ChartOptions options = DefaultChartOptions();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that has a result.
        EXPECT_EQ(ParseChartOptions(options), ParseOutcome::Continue);
        return options;
    }

    // Returns 0 if the command line parses; otherwise the message is kept in message_ for the
    // caller to compare.
    int ErrorOf(const std::vector<std::string>& args) {
        try {
            Parse(args);
        } catch (CRCException* error) {
            message_ = error->message;
            return error->number;
        }
        return 0;
    }

    // What the command line still holds after the lookups, without the program name.
    std::vector<std::string> Leftover() const {
        // argc_ has shrunk with each argument taken, so it marks the end of what is left; entries
        // past it no longer count.
        return std::vector<std::string>(argv_.begin() + 1, argv_.begin() + argc_);
    }

    std::string File(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        std::ofstream(path) << text;
        return path;
    }

    fs::path dir_;
    std::deque<std::string> buffers_;
    std::vector<char*> argv_;
    int argc_ = 0;
    std::string message_;
};

TEST_F(OptionsTest, ChartTypes) {
    EXPECT_EQ(Parse({}).type, kChartNone);
    EXPECT_EQ(Parse({"/legend"}).type, kChartLegend);
    EXPECT_EQ(Parse({"/ba"}).type, kChartBar);
    EXPECT_EQ(Parse({"/st"}).type, kChartStack);

    ChartOptions line = Parse({"/line"});
    EXPECT_EQ(line.type, kChartLine);
    EXPECT_EQ(line.pointMode, kPointsLineAuto);
    EXPECT_EQ(line.thickness, 1);

    // A scatter chart is a line chart with thickness 0. Interpolation picks how points are placed:
    // by value when asked for, by row when refused, and automatic when not mentioned.
    ChartOptions scatter = Parse({"/scatter", "/interpolate"});
    EXPECT_EQ(scatter.type, kChartLine);
    EXPECT_EQ(scatter.pointMode, kPointsByValue);
    EXPECT_EQ(scatter.thickness, 0);
    EXPECT_EQ(Parse({"/line", "/nointerpolate"}).pointMode, kPointsByRow);

    // With two types given, pie wins over bar, and both arguments are still used up.
    ChartOptions both = Parse({"/bar", "/pie"});
    EXPECT_EQ(both.type, kChartPie);
    EXPECT_EQ(both.pieRows, 1);
    EXPECT_TRUE(Leftover().empty());
    EXPECT_EQ(Parse({"/pie=columns"}).pieRows, 0);

    EXPECT_EQ(ErrorOf({"/bar", "/interpolate"}), 18);
    EXPECT_EQ(message_, "ERROR #18: Interpolate option is invalid with pie, bar, or stack.\n");
    // The abbreviation with a value is refused like the bare word.
    EXPECT_EQ(ErrorOf({"/stack", "/int=1"}), 18);
}

TEST_F(OptionsTest, UnknownOptionsAreRefusedAndRepeatsStay) {
    EXPECT_EQ(ErrorOf({"/bar", "/transpose", "/format=x", "/mark"}), 10);
    EXPECT_EQ(message_, "ERROR #10: Unknown argument '/transpose'\n");
    Parse({"/bar", "/smooth", "/normal"});
    EXPECT_TRUE(Leftover().empty());
    // A lookup takes the first match only. The second /pad is a known word, so it raises no error
    // and simply stays behind.
    Parse({"/bar", "/pad=2", "/pad=3"});
    EXPECT_EQ(Leftover(), (std::vector<std::string>{"/pad=3"}));
}

// One colour fills both backgrounds. An empty first place keeps white there while the second is
// still read, and a blank separates two colours as well as a comma does.
TEST_F(OptionsTest, Backgrounds) {
    struct Case {
        std::vector<std::string> args;
        ColourValue background, background2;
    } const cases[] = {
        {{"/bar"}, kWhite, kWhite},
        {{"/back=red"}, 0x0000FF, 0x0000FF},
        {{"/bgcolor=red,blue"}, 0x0000FF, 0xFF0000},
        {{"/background=,blue"}, kWhite, 0xFF0000},
        {{"/background=red transparent"}, 0x0000FF, kTransparent},
        {{"/background="}, kWhite, kWhite},
    };
    for (const Case& c : cases) {
        ChartOptions options = Parse(c.args);
        EXPECT_EQ(options.background, c.background) << c.args[0];
        EXPECT_EQ(options.background2, c.background2) << c.args[0];
    }
}

TEST_F(OptionsTest, LinesMarksAndGrids) {
    ChartOptions none = Parse({"/bar"});
    EXPECT_EQ(none.xMarkThickness, 0);
    EXPECT_EQ(none.yMarkThickness, 0);
    EXPECT_EQ(none.borderThickness, 0);
    EXPECT_EQ(none.xGridThickness, 0);

    // Colour comes first, thickness second, and either can be left out. The default thickness
    // depends on the option: 1 for marks, 2 for the border.
    ChartOptions marks = Parse({"/xmark", "/ymark=red;3", "/border=blue"});
    EXPECT_EQ(marks.xMarkThickness, 1);
    EXPECT_EQ(marks.xMarkColour, kBlack);
    EXPECT_EQ(marks.yMarkThickness, 3);
    EXPECT_EQ(marks.yMarkColour, 0x0000FF);
    EXPECT_EQ(marks.borderThickness, 2);
    EXPECT_EQ(marks.borderColour, 0xFF0000);

    // /grid draws both directions with thickness 2, while /xgrid alone gives 1 and leaves the
    // other direction off.
    ChartOptions grid = Parse({"/grid=gray"});
    EXPECT_EQ(grid.xGridThickness, 2);
    EXPECT_EQ(grid.yGridThickness, 2);
    EXPECT_EQ(grid.yGridColour, 0x808080);

    ChartOptions xGrid = Parse({"/xgrid=gray"});
    EXPECT_EQ(xGrid.xGridThickness, 1);
    EXPECT_EQ(xGrid.yGridThickness, 0);

    // /grid turns both directions off with 0, then /ygrid brings its own back. The colour it
    // leaves out becomes the default light grey and not the gray given to /grid.
    ChartOptions fallBack = Parse({"/grid=gray:0", "/ygrid=:3"});
    EXPECT_EQ(fallBack.xGridThickness, 0);
    EXPECT_EQ(fallBack.yGridThickness, 3);
    EXPECT_EQ(fallBack.yGridColour, 0xC0C0C0);
}

TEST_F(OptionsTest, LegendsAndLabels) {
    EXPECT_EQ(Parse({"/nolegend"}).legend, kLegendOff);
    EXPECT_EQ(Parse({"/legend=0"}).legend, kLegendOff);
    EXPECT_EQ(Parse({"/legend :0"}).legend, kLegendOff);  // blanks before the value
    EXPECT_EQ(Parse({"/bar"}).legend, kLegendAuto);
    ChartOptions legend = Parse({"/legend=large,red"});
    EXPECT_EQ(legend.legend, kLegendOn);
    EXPECT_EQ(legend.legendFont.font, &LargeFont());
    EXPECT_EQ(legend.legendFont.colour, 0x0000FF);

    // Words are tried as fonts before colours. "magenta" begins with the "m" of medium, so it
    // selects that font and the colour stays black.
    ChartOptions magenta = Parse({"/label=magenta,vert"});
    EXPECT_EQ(magenta.xLabelFont.font, &MediumFont());
    EXPECT_EQ(magenta.xLabelFont.colour, kBlack);
    EXPECT_EQ(magenta.xLabelFont.vertical, 1);
    EXPECT_EQ(magenta.yLabelFont.font, &MediumFont());

    ChartOptions tiny = Parse({"/label=red,tiny"});
    EXPECT_EQ(tiny.xLabelFont.font, &TinyFont());
    EXPECT_EQ(tiny.xLabelFont.colour, 0x0000FF);
    EXPECT_EQ(tiny.yLabelFont.colour, 0x0000FF);
    EXPECT_EQ(tiny.yLabelFont.vertical, 1);  // a copy of the x spec, direction and all
    // The direction word reaches the y labels through the same copy.
    EXPECT_EQ(Parse({"/label=red,tiny,h"}).yLabelFont.vertical, 0);

    // A lone "-" switches the labels off, even after a blank. A null font is what marks them as
    // off.
    ChartOptions off = Parse({"/label= -"});
    EXPECT_EQ(off.xLabelFont.font, nullptr);
    EXPECT_EQ(off.yLabelFont.font, nullptr);
    EXPECT_EQ(off.xLabelFont.vertical, 0);

    // A word with a percent pattern becomes the number format, next to the font in the same list.
    ChartOptions separate = Parse({"/noxlabel", "/ylabel=%5.1f;large"});
    EXPECT_EQ(separate.xLabelFont.font, nullptr);
    EXPECT_STREQ(separate.yLabelFont.format, "%5.1f");
    EXPECT_EQ(separate.yLabelFont.font, &LargeFont());
}

TEST_F(OptionsTest, Captions) {
    // Among unquoted words, position separates colour from text: "red,Sales" is Sales in red, but
    // "Sales,red" is the text "red" in black. A quoted word is the text wherever it stands, so
    // blue after it is a colour, and the quotes stay in the stored text. A backslash disappears
    // only before a separator; "a\b" keeps it. An unclosed quote protects nothing, so the comma
    // after "open still splits.
    struct Case {
        const char* value;
        const char* text;
        ColourValue colour;
        const Font* font;
        int alignment;
    } const cases[] = {
        {"Sales,red", "red", kBlack, &MediumFont(), kAlignCentre},
        {"red,Sales", "Sales", 0x0000FF, &MediumFont(), kAlignCentre},
        {"large", nullptr, kBlack, &LargeFont(), kAlignCentre},
        {"'Sales 2026',blue,left", "'Sales 2026'", 0xFF0000, &MediumFont(), kAlignLeftOrBottom},
        {"\"Top\",tiny,right", "\"Top\"", kBlack, &TinyFont(), kAlignRightOrTop},
        {"Costs,green,bottom", "green", kBlack, &MediumFont(), kAlignLeftOrBottom},
        // Separators inside double quotes, or after a backslash, are part of the text.
        {"\"Visitors per day, 2024\",red", "\"Visitors per day, 2024\"", 0x0000FF, &MediumFont(),
         kAlignCentre},
        {"red,Visitors per day\\, 2024\\; 8\\:30", "Visitors per day, 2024; 8:30", 0x0000FF,
         &MediumFont(), kAlignCentre},
        {"\"open,left", "\"open", kBlack, &MediumFont(), kAlignLeftOrBottom},
        {"a\\b,right", "a\\b", kBlack, &MediumFont(), kAlignRightOrTop},
    };
    for (const Case& c : cases) {
        ChartOptions options = Parse({std::string("/caption=") + c.value});
        EXPECT_STREQ(options.caption.text, c.text) << c.value;
        EXPECT_EQ(options.caption.colour, c.colour) << c.value;
        EXPECT_EQ(options.caption.font, c.font) << c.value;
        EXPECT_EQ(options.caption.alignment, c.alignment) << c.value;
    }
    ChartOptions axes = Parse({"/xcaption=Months,vert", "/ycap=Units"});
    EXPECT_STREQ(axes.xCaption.text, "Months");
    EXPECT_EQ(axes.xCaption.vertical, 1);
    EXPECT_STREQ(axes.yCaption.text, "Units");
    // An axis caption leaves the main caption unset, which is null and not an empty string.
    EXPECT_EQ(axes.caption.text, nullptr);
}

TEST_F(OptionsTest, ColumnDelimiters) {
    // The value is a delimiter, then optionally a quote character. An escape can name either by
    // code: \9 is a tab and \0x7C the pipe, 124. A trailing backslash selects the escaped
    // splitter. The words tab, pipe and quick choose delimiter and splitter together, so "tab"
    // splits plainly where "\t" still honours quotes.
    struct Case {
        const char* value;
        RowSplitter splitter;
        char delimiter, quote;
    } const cases[] = {
        {";", SplitQuoted, ';', '"'},     {";'", SplitQuoted, ';', '\''},
        {"\\9", SplitQuoted, '\t', '"'},  {"\\t", SplitQuoted, '\t', '"'},
        {"tab", SplitPlain, '\t', '"'},   {"TAB", SplitPlain, '\t', '"'},
        {"pipe", SplitEscaped, '|', '"'}, {"quick", SplitPlain, ',', '"'},
        {",\\", SplitEscaped, ',', '"'},  {"\\0x7C", SplitQuoted, '|', '"'},
        {"\\;|", SplitQuoted, ';', '|'},
    };
    for (const Case& c : cases) {
        // The settings outlast a parse, so without this the quote set by one case could show up in
        // the next.
        TheSplitterSettings() = SplitterSettings{};
        Parse({std::string("/coldelim=") + c.value});
        const SplitterSettings& settings = TheSplitterSettings();
        EXPECT_EQ(settings.splitter, c.splitter) << c.value;
        EXPECT_EQ(settings.delimiter, c.delimiter) << c.value;
        EXPECT_EQ(settings.quote, c.quote) << c.value;
    }
}

TEST_F(OptionsTest, NumbersPairsAndPaths) {
    ChartOptions options =
        Parse({"/bar", "/size=200,100", "/offset=5;7", "/joints", "/pad=4", "/thick=3", "/xmin=1.5",
               "/ymax=1000", "/ystep=25", "/input=  data.csv", "/output=out.gif",
               "/overlay=base.gif", "/dateformat=%Y", "/cycle=false", "/nox"});
    EXPECT_EQ(options.width, 200);
    EXPECT_EQ(options.height, 100);
    EXPECT_EQ(options.offsetX, 5);
    EXPECT_EQ(options.offsetY, 7);
    EXPECT_EQ(options.joints, 4);
    EXPECT_EQ(options.pad, 4);
    EXPECT_EQ(options.thickness, 3);
    EXPECT_EQ(options.xMin, 1.5);
    EXPECT_EQ(options.yMax, 1000);
    EXPECT_EQ(options.yStep, 25);
    // DBL_MIN stands for a limit that was not given, which leaves 0 free as a real limit.
    EXPECT_EQ(options.xMax, DBL_MIN);
    EXPECT_STREQ(options.inputPath, "data.csv");
    EXPECT_STREQ(options.outputPath, "out.gif");
    EXPECT_STREQ(options.overlayPath, "base.gif");
    EXPECT_STREQ(DateFormat(), "%Y");
    EXPECT_EQ(options.cycle, 0);
    EXPECT_EQ(options.noXColumn, 1);

    // /joints=3 comes back as 6, twice the number given, and the bare option above as 4. An empty
    // /pad= gives 1.
    ChartOptions other = Parse({"/bar", "/w=50", "/h=60", "/joints=3", "/cycle", "/pad="});
    EXPECT_EQ(other.width, 50);
    EXPECT_EQ(other.height, 60);
    EXPECT_EQ(other.joints, 6);
    EXPECT_EQ(other.cycle, 1);
    EXPECT_EQ(other.pad, 1);
    EXPECT_EQ(other.noXColumn, 0);
    EXPECT_EQ(other.inputPath, nullptr);
    // Each parse sets the date format afresh, so the %Y of the first command line is gone.
    EXPECT_EQ(DateFormat(), nullptr);
}

TEST_F(OptionsTest, FontPairsAndColours) {
    // The first font goes to both axis labels, the second to the legend.
    ChartOptions options = Parse({"/font=large,tiny", "/colors=red;blue"});
    EXPECT_EQ(options.xLabelFont.font, &LargeFont());
    EXPECT_EQ(options.yLabelFont.font, &LargeFont());
    EXPECT_EQ(options.legendFont.font, &TinyFont());
    EXPECT_EQ(TheColourCycle().list, (std::vector<ColourValue>{0x0000FF, 0xFF0000}));

    // An empty first place leaves the axis labels at the small font.
    EXPECT_EQ(Parse({"/font=,medium"}).xLabelFont.font, &SmallFont());
    // Built-in font names are matched in lower case only, and here an unknown font is an error,
    // where a label or caption would try the word as something else.
    EXPECT_EQ(ErrorOf({"/font=TINY"}), 11);
    EXPECT_EQ(message_, "ERROR #11: Unknown font 'TINY'\n");
    EXPECT_EQ(ErrorOf({"/font=small;bogus"}), 11);
    EXPECT_EQ(message_, "ERROR #11: Unknown font 'bogus'\n");
}

TEST_F(OptionsTest, ArgumentFileReplacesWhatTheTableDecides) {
    // Options in a file may start with "/", "-" or nothing, and blanks at the end of a line are
    // ignored. An unknown word is passed over, while the same word as an option on the command
    // line would be error 10.
    std::string path = File("args.txt",
                            "bar\n"
                            "# a comment\n"
                            "\n"
                            "  indented lines are skipped\n"
                            "/size=10,20   \n"
                            "-legend=large\n"
                            "unknownword\n");
    // A positional name is relative: a name starting with "/" reads as an option.
    fs::path start = fs::current_path();
    // Parsing has to happen while the directory is current, as the name is resolved then. The old
    // directory is set again before the checks.
    fs::current_path(dir_);
    ChartOptions options = Parse({"args.txt", "/pie", "/pad=5"});
    fs::current_path(start);
    // The file's bar beats the /pie of the command line, which would have won had both stood
    // there.
    EXPECT_EQ(options.type, kChartBar);  // the file decides the type
    EXPECT_EQ(options.width, 10);
    EXPECT_EQ(options.height, 20);
    EXPECT_EQ(options.legendFont.font, &LargeFont());
    EXPECT_EQ(options.pad, 5);  // kept: the file does not name it
    EXPECT_TRUE(Leftover().empty());

    EXPECT_EQ(Parse({"/args=" + path}).type, kChartBar);
    EXPECT_EQ(ErrorOf({"/args=missing.txt"}), 17);
    EXPECT_EQ(message_, "ERROR #17: Argument file not found missing.txt\n");
    EXPECT_EQ(Parse({"/bar", "/args=.hidden"}).type, kChartBar);  // such a name is ignored
}

// Each of these files has to come to an end and still give the type it names. The first names
// itself as its own argument file, which must not be followed forever.
TEST_F(OptionsTest, HostileArgumentFilesEnd) {
    std::string self = (dir_ / "self.txt").string();
    File("self.txt", "line\nargs=" + self + "\n");
    EXPECT_EQ(Parse({"/args=" + self}).type, kChartLine);

    std::string many;
    // A thousand lines of 308 bytes, all naming the same option, make about 300 KB.
    for (int i = 0; i < 1000; ++i) many += "legend=" + std::string(300, 'l') + "\n";
    // Zero bytes and control characters share the line with "bar", so that word does not count and
    // the chart stays a legend.
    many += std::string(10000, '\0') + "\x01\xff bar\n";
    File("many.txt", many);
    EXPECT_EQ(Parse({"/args=" + (dir_ / "many.txt").string()}).type, kChartLegend);
}

}  // namespace
