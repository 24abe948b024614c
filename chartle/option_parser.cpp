#include "chartle/option_parser.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "chartle/argument_file.h"
#include "chartle/data/row_splitter.h"
#include "chartle/help_pages.h"
#include "chartle/option_keywords.h"
#include "common/crc_exception.h"
#include "common/options.h"

namespace {

// Marks an option that is absent or negated, where a null value would not tell them apart.
const char kAbsent[] = "";
// Callers compare the returned pointer with these two arrays, not the characters. Being separate
// objects, they have different addresses, and a value typed by the user matches neither.
const char kNegated[] = "";

// Texts cut out of option values (caption texts, formats) live for the run.
std::deque<std::string>& KeptTexts() {
    // A deque, because push_back leaves its existing elements where they are. In a vector, growth
    // would move the strings and the pointers handed out earlier would dangle.
    static std::deque<std::string> texts;
    return texts;
}

const char* KeepText(std::string text) {
    KeptTexts().push_back(std::move(text));
    return KeptTexts().back().c_str();
}

// Splits at ";", "," and ":" and drops empty pieces, so "red;;10" gives "red" and "10". Callers
// rely on this when they read token[0] without a check. Blanks are no separators and stay in the
// token.
std::vector<std::string> Tokens(const char* value) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char* p = value;; ++p) {
        if (*p == '\0' || *p == ';' || *p == ',' || *p == ':') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            // Tested after the push, so that the last token is stored before the loop ends.
            if (*p == '\0') break;
        } else {
            token += *p;
        }
    }
    return tokens;
}

bool IsTokenSeparator(char c) {
    return c == ';' || c == ',' || c == ':';
}

// The tokens of a caption: as Tokens, but a token that begins with a double quote runs to the
// closing one (both kept, separators inside included), and outside quotes a backslash before
// a separator makes it part of the token.
std::vector<std::string> CaptionTokens(const char* value) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char* p = value;; ++p) {
        if (token.empty() && *p == '"') {
            if (const char* close = std::strchr(p + 1, '"')) {
                token.assign(p, close + 1);
                p = close;
                continue;
            }
        }
        if (*p == '\\' && IsTokenSeparator(p[1])) {
            token += *++p;
        } else if (*p == '\0' || IsTokenSeparator(*p)) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            if (*p == '\0') break;
        } else {
            token += *p;
        }
    }
    return tokens;
}

// The cast is needed because std::isspace is undefined for negative char values, which bytes above
// 127 can be.
const char* SkipBlanks(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// "a" or "a,b" (or "a;b"): the text after the separator, or null without one.
const char* SecondOfPair(const char* value) {
    const char* separator = std::strpbrk(value, ",;");
    // "a," gives an empty string, not null, which is why ParseFonts tests for both.
    return separator != nullptr ? separator + 1 : nullptr;
}

// Passes null for the absent and the negated case alike. Callers that must tell the two apart call
// GetOption themselves.
const char* Option(const char* pattern) {
    return GetOption(pattern, nullptr, nullptr);
}

// An option that is absent reaches ParseLineSpec as null and sets the thickness to 0.
void ParseLine(const char* pattern, uint16_t defaultThickness, uint16_t& thickness,
               ColourValue& colour) {
    ParseLineSpec(Option(pattern), defaultThickness, thickness, colour);
}

// The label option and its x and y forms: "-" switches the labels off.
bool ParseLabel(const char* pattern, FontSpec& spec) {
    const char* value = GetOption(pattern, kAbsent, "-");
    if (value == kAbsent) return false;
    // A negated option arrives here as "-", the same as a typed "-", and both reset the spec to
    // its defaults.
    if (*SkipBlanks(value) == '-') {
        spec = FontSpec{};
    } else {
        ParseFontSpec(value, spec);
    }
    // Switched-off labels count as given too, so that ParseTexts does not go on to the options of
    // the single axes.
    return true;
}

// One colour fills both fields; two colours, split at ",", ";", ":" or a blank, fill one each.
// Without a value both stay white.
void ParseBackground(ChartOptions& options) {
    options.background = kWhite;
    options.background2 = kWhite;
    const char* value = Option("ba*ckground");
    if (value == nullptr) value = Option("bg*color");
    if (value == nullptr || *value == '\0') return;
    const char* separator = std::strpbrk(value, ",;: ");
    // A value that starts with the separator names just the second colour: ",red" leaves the first
    // white. Without a separator the pointer is null, which also differs from `value`, so the
    // colour is read.
    if (separator != value) options.background = ParseColour(value);
    options.background2 = separator != nullptr ? ParseColour(separator + 1) : options.background;
}

// The value is "labels,legend", and either part may be left out: ",x" sets the legend font alone.
// This runs after ParseLegend and ParseTexts, so a font named here replaces one from their specs.
// A name that LookupFont does not find raises error 11.
void ParseFonts(ChartOptions& options) {
    const char* value = Option("f*ont");
    if (value == nullptr) return;
    const char* legend = SecondOfPair(value);
    if (legend != nullptr && *legend != '\0') {
        options.legendFont.font = LookupFont(legend, false);
        if (options.legendFont.font == nullptr) throw MakeError(11, legend);
    }
    // The label font is the part before the separator, so a font file may stand there too.
    std::string labels(value, legend != nullptr ? legend - 1 - value : std::strlen(value));
    // In "abc,def" `legend` points at index 4, so the length above is 4 - 1 = 3 and cuts out
    // "abc". It is 0 when the value starts with the separator.
    if (labels.empty()) return;
    const Font* font = LookupFont(labels.c_str(), false);
    if (font == nullptr) throw MakeError(11, labels);
    options.xLabelFont.font = font;
    options.yLabelFont.font = font;
}

}  // namespace

void PrintPage(int number) {
    std::string text;
    if (!LoadMessage(number, text)) {
        text = number == kVersionPage ? "Error loading version info." : "Error loading help page.";
    }
    // Written by length, so a "%" in the text is not taken as a format.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// "red:3" gives red and 3, "red" gives red and the default, ":3" changes the thickness alone.
// "red:" gives 0, since atoi reads an empty text as 0, and 0 is also what an absent option stores.
void ParseLineSpec(const char* value, uint16_t defaultThickness, uint16_t& thickness,
                   ColourValue& colour) {
    if (value == nullptr) {
        thickness = 0;
        return;
    }
    const char* separator = std::strpbrk(value, ":;,");
    std::string colourPart(value, separator != nullptr ? separator - value : std::strlen(value));
    if (!colourPart.empty()) colour = ParseColour(colourPart.c_str());
    thickness =
        separator != nullptr ? static_cast<uint16_t>(std::atoi(separator + 1)) : defaultThickness;
}

void ParseFontSpec(const char* value, FontSpec& spec) {
    for (const std::string& token : Tokens(value)) {
        if (token[0] == '%') {
            // The token dies with the loop's list, so the spec needs a kept copy.
            spec.format = KeepText(token);
        } else if (token[0] == 'v' || token[0] == 'h') {
            // Tested before the font lookup, so any token starting with "v" or "h" is a direction
            // here.
            spec.vertical = token[0] == 'v';
        } else if (const Font* font = LookupFont(token.c_str(), false)) {
            spec.font = font;
        } else {
            spec.colour = ParseColour(token.c_str());
        }
    }
}

void ParseCaptionSpec(const char* value, CaptionSpec& spec) {
    spec.alignment = kAlignCentre;
    spec.font = &MediumFont();
    const std::vector<std::string> tokens = CaptionTokens(value);
    const std::string* quoted = nullptr;
    const std::string* colourCandidate = nullptr;
    const std::string* lastCandidate = nullptr;
    for (const std::string& token : tokens) {
        if (token[0] == '%') {
            spec.format = KeepText(token);
        } else if (token.starts_with("le") || token.starts_with("bo")) {
            spec.alignment = kAlignLeftOrBottom;
        } else if (token.starts_with("ri") || token.starts_with("to")) {
            spec.alignment = kAlignRightOrTop;
        } else if (token[0] == 'v' || token[0] == 'h') {
            spec.vertical = token[0] == 'v';
        } else if (token[0] == '\'' || token[0] == '"') {
            quoted = &token;  // the quote stays part of the text
        } else if (const Font* font = LookupFont(token.c_str(), true)) {
            spec.font = font;
        } else {
            // A word that is no colour reads as black, so the next word is tried as well.
            if (spec.colour == kBlack) {
                spec.colour = ParseColour(token.c_str());
                colourCandidate = &token;
            }
            lastCandidate = &token;
        }
    }
    if (quoted != nullptr) {
        spec.text = KeepText(*quoted);
        if (spec.colour == kBlack && lastCandidate != nullptr) {
            spec.colour = ParseColour(lastCandidate->c_str());
        }
        return;
    }
    spec.text = lastCandidate != nullptr ? KeepText(*lastCandidate) : nullptr;
    if (lastCandidate != nullptr && lastCandidate == colourCandidate) spec.colour = kBlack;
}

// Names are matched by their first two letters, in either case; anything else is a delimiter
// character, optionally followed by a quote character or a backslash. An absent or empty value
// picks SplitQuoted and leaves delimiter and quote as they were.
void ParseColumnDelimiter(const char* value, SplitterSettings& settings) {
    settings.splitter = SplitQuoted;
    if (value == nullptr || *value == '\0') return;
    if (strncasecmp(value, "ta", 2) == 0) {
        settings.delimiter = '\t';
        settings.splitter = SplitPlain;
        return;
    }
    if (strncasecmp(value, "pi", 2) == 0) {
        settings.delimiter = '|';
        settings.splitter = SplitEscaped;
        return;
    }
    if (strncasecmp(value, "qu", 2) == 0) {
        settings.splitter = SplitPlain;
        return;
    }
    // `next` marks what follows the delimiter; the escapes below move it past their own length.
    const char* next = value + 1;
    settings.delimiter = value[0];
    // A backslash on its own is no escape and becomes the delimiter itself.
    if (value[0] == '\\' && value[1] != '\0') {
        if (value[1] == 't') {
            settings.delimiter = '\t';
            next = value + 2;
        } else if (std::isdigit(static_cast<unsigned char>(value[1]))) {
            char* end = nullptr;
            // Base 0 takes decimal, octal and hexadecimal: "\124" and "\0x7C" both give "|". The
            // mask keeps the low byte, and `end` is left behind the last digit.
            settings.delimiter = static_cast<char>(std::strtol(value + 1, &end, 0) & 0xFF);
            next = end;
        } else {
            settings.delimiter = value[1];
            next = value + 2;
        }
    }
    // ";'" sets the quote to "'", a bare ";" sets it to a double quote, and ";\" selects backslash
    // escaping and leaves the quote alone.
    if (*next == '\\') {
        settings.splitter = SplitEscaped;
    } else {
        settings.quote = *next != '\0' ? *next : '"';
    }
}

void ReleaseKeptTexts() {
    KeptTexts().clear();
}

namespace {

// "help" or "?", then "ver*sion": true when a page was printed.
bool PrintRequestedPage() {
    const char* help = Option("help");
    if (help == nullptr) help = Option("?");
    if (help != nullptr) {
        PrintPage(HelpPageFor(help));
        return true;
    }
    if (Option("ver*sion") != nullptr) {
        PrintPage(kVersionPage);
        return true;
    }
    return false;
}

void ParseChartType(ChartOptions& options) {
    // The first type found wins; the later ones are still taken off the command line, so
    // /bar next to /pie draws a pie instead of failing on /bar.
    static const char* const kTypes[] = {"li*ne", "pi*e", "ba*r", "st*ack", "sc*atter"};
    options.type = kChartNone;
    const char* typeValue = nullptr;
    for (int i = 0; i < 5; ++i) {
        const char* value = Option(kTypes[i]);
        if (value != nullptr && options.type == kChartNone) {
            // The table's order must match the chart type constants, counted from 1: "pi*e" at
            // index 1 gives 2.
            options.type = static_cast<uint16_t>(i + 1);
            typeValue = value;
        }
    }
    // `typeValue` is not null here, because the type is set together with it.
    if (options.type == kChartPie) options.pieRows = typeValue[0] != 'c';
    if (options.type == kChartScatter) {
        // From here on a scatter chart is a line chart with points and thickness 0. ParseScale
        // runs later, so a "th*ick" option still replaces that 0.
        options.type = kChartLine;
        options.pointMode = kPointsByValue;
        options.thickness = 0;
    } else {
        options.pointMode = options.type == kChartLine ? kPointsLineAuto : kPointsByRow;
        options.thickness = 1;
    }
}

void ParseLegend(ChartOptions& options) {
    // Three outcomes: negated or starting with "0" is off, absent is automatic, and anything else,
    // even an empty value, is on.
    const char* legend = GetOption("le*gend", kAbsent, kNegated);
    if (legend == kNegated) {
        options.legend = kLegendOff;
    } else if (legend == kAbsent) {
        options.legend = kLegendAuto;
    } else if (legend[0] == '0') {
        options.legend = kLegendOff;
    } else {
        options.legend = kLegendOn;
        if (*legend != '\0') ParseFontSpec(legend, options.legendFont);
    }
}

// normal, smooth and interpolate; then a legend without a chart type is a legend-only chart.
void ParseSwitches(ChartOptions& options) {
    options.normalize = GetBoolOption("no*rmal", options.normalize);
    options.smooth = static_cast<uint16_t>(GetBoolOption("sm*ooth", options.smooth));
    options.pointMode = GetBoolOption("int*erpolate", options.pointMode);
    // Pies, bars and stacks take no interpolation. The test relies on the mode ParseChartType
    // stored for them being 0 unless the option changed it.
    if (options.pointMode != 0 &&
        (options.type == kChartPie || options.type == kChartBar || options.type == kChartStack)) {
        throw MakeError(18);
    }
    if (options.legend == kLegendOn && options.type == kChartNone) options.type = kChartLegend;
}

// thick, then the steps and limits of both axes.
void ParseScale(ChartOptions& options) {
    if (const char* thick = Option("th*ick")) {
        options.thickness = static_cast<uint16_t>(std::atoi(thick));
    }
    // Pairs each option with a pointer to the member it fills, so a new real-valued option needs
    // one more row. Absent options leave their member untouched.
    struct {
        const char* pattern;
        double ChartOptions::*field;
    } const kReals[] = {
        {"xs*tep", &ChartOptions::xStep}, {"ys*tep", &ChartOptions::yStep},
        {"xmin", &ChartOptions::xMin},    {"xmax", &ChartOptions::xMax},
        {"ymin", &ChartOptions::yMin},    {"ymax", &ChartOptions::yMax},
    };
    for (const auto& real : kReals) {
        if (const char* value = Option(real.pattern)) options.*real.field = std::atof(value);
    }
}

// Marks, border and grids; "g*rid" sets both grids, else each is asked for.
void ParseLines(ChartOptions& options) {
    ParseLine("xm*ark", 1, options.xMarkThickness, options.xMarkColour);
    ParseLine("ym*ark", 1, options.yMarkThickness, options.yMarkColour);
    ParseLine("bo*rder", 2, options.borderThickness, options.borderColour);
    ParseLine("g*rid", 2, options.xGridThickness, options.xGridColour);
    // ParseLine has just set this to 0 if "g*rid" was absent. An explicit thickness of 0 also
    // leads to the single-axis options, whose default thickness is 1 instead of 2.
    if (options.xGridThickness != 0) {
        options.yGridThickness = options.xGridThickness;
        options.yGridColour = options.xGridColour;
    } else {
        ParseLine("xg*rid", 1, options.xGridThickness, options.xGridColour);
        ParseLine("yg*rid", 1, options.yGridThickness, options.yGridColour);
    }
}

// The captions, then the labels: "la*bel" for both axes, else each axis on its own.
void ParseTexts(ChartOptions& options) {
    if (const char* value = Option("cap*tion")) ParseCaptionSpec(value, options.caption);
    if (const char* value = Option("xcap*tion")) ParseCaptionSpec(value, options.xCaption);
    if (const char* value = Option("ycap*tion")) ParseCaptionSpec(value, options.yCaption);
    if (ParseLabel("la*bel", options.xLabelFont)) {
        // Copies the whole spec, so font, colour, format and direction agree on both axes.
        options.yLabelFont = options.xLabelFont;
    } else {
        ParseLabel("xl*abel", options.xLabelFont);
        ParseLabel("yl*abel", options.yLabelFont);
    }
}

// offset, nox, joints, dateformat and cycle.
void ParsePlacement(ChartOptions& options) {
    const char* offset = Option("of*fset");
    options.offsetX = offset != nullptr ? static_cast<int16_t>(std::atoi(offset)) : 0;
    const char* offsetY = offset != nullptr ? SecondOfPair(offset) : nullptr;
    options.offsetY = offsetY != nullptr ? static_cast<int16_t>(std::atoi(offsetY)) : 0;

    options.noXColumn = static_cast<uint16_t>(GetBoolOption("nox", 0));
    if (const char* joints = Option("j*oints")) {
        // The number is stored doubled: "3" gives 6, and the bare option gives 4, the same as "2".
        options.joints = static_cast<uint16_t>(*joints != '\0' ? 2 * std::atoi(joints) : 4);
    }
    DateFormat() = Option("d*ateformat");
    const char* cycle = GetOption("cy*cle", kAbsent, "0");
    if (cycle != kAbsent) {
        // Negation arrives as "0" and switches the cycle off, as does a value starting with "f". A
        // bare option leaves `first` at the terminator and switches it on; an absent one keeps the
        // field.
        char first = *SkipBlanks(cycle);
        options.cycle = !(first == '0' || first == 'f' || first == 'F');
    }
}

void ParseSize(ChartOptions& options) {
    // "640,480" fills both fields and "640" leaves the height at 0. The separate width and height
    // options are looked up just when this one is absent.
    if (const char* size = Option("s*ize")) {
        options.width = static_cast<int16_t>(std::atoi(size));
        const char* height = SecondOfPair(size);
        options.height = height != nullptr ? static_cast<int16_t>(std::atoi(height)) : 0;
    } else {
        const char* width = Option("w*idth");
        const char* height = Option("h*eight");
        options.width = width != nullptr ? static_cast<int16_t>(std::atoi(width)) : 0;
        options.height = height != nullptr ? static_cast<int16_t>(std::atoi(height)) : 0;
    }
}

// The colour list, the column delimiter, then the overlay, input and output paths.
void ParseSources(ChartOptions& options) {
    if (const char* colours = Option("color*s")) ParseColourList(colours);
    // Called even when the option is absent, because the null value is what selects the default
    // splitter.
    ParseColumnDelimiter(Option("c*oldelim"), TheSplitterSettings());
    // Runs parallel to kPathOptions: the same index names an option and the field it fills. An
    // absent option stores null.
    const char** paths[] = {&options.overlayPath, &options.inputPath, &options.outputPath};
    static const char* const kPathOptions[] = {"ov*erlay", "i*nput", "ou*tput"};
    for (int i = 0; i < 3; ++i) {
        const char* value = Option(kPathOptions[i]);
        *paths[i] = value != nullptr ? SkipBlanks(value) : nullptr;
    }
}

// A file that names itself (or a ring of files) would otherwise be read without end.
constexpr int kMaxNesting = 8;

ParseOutcome ParsePass(ChartOptions& options, int nesting) {
    if (PrintRequestedPage()) return ParseOutcome::PagePrinted;
    // A mistyped option on the command line is refused before anything is read or drawn; an
    // argument file's lines that no lookup claims are ignored.
    if (nesting == 0) {
        if (const char* unknown = FindUnknownOption(kChartleKeywords)) throw MakeError(10, unknown);
    }
    // The lookups run in this fixed order: an earlier keyword claims an argument first.
    if (const char* pad = Option("pa*d"); pad != nullptr && *pad != '\0') {
        options.pad = static_cast<uint16_t>(std::atoi(pad));
    }
    ParseChartType(options);
    ParseLegend(options);
    ParseSwitches(options);
    ParseScale(options);
    ParseLines(options);
    ParseTexts(options);
    ParseBackground(options);
    ParsePlacement(options);
    ParseSize(options);
    ParseSources(options);
    ParseFonts(options);
    // An argument file ends the pass, and its lines are read in a pass of their own.
    const char* file = TakeArgumentFileName();
    if (file == nullptr || nesting >= kMaxNesting) return ParseOutcome::Continue;
    RegisterArgumentFile(file);
    return ParsePass(options, nesting + 1);
}

}  // namespace

ParseOutcome ParseChartOptions(ChartOptions& options) {
    return ParsePass(options, 0);
}
