/*
 * Turns colour text into colour values and hands out the series colours one after another.
 * ParseColourList builds a list through ParseColour and puts it into the one shared cycle, from
 * which NextColour then draws. A new list replaces only the colours: position and pattern state
 * carry on, so it has to be loaded before the first NextColour call for every series to use it.
 */
#include "chartle/options/colour.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct NamedColour {
    // Must be lower case, because StartsWithFolded folds only the text it is compared with.
    const char* prefix;  // compared over its own length only, without regard to case
    ColourValue value;
};

// Tried in this order, so "grey" is green and "gray" gray.
constexpr NamedColour kNamedColours[] = {
    {"tr", kTransparent}, {"re", 0x0000FF},  {"br", 0x000080},  {"gre", 0x00FF00},
    {"wh", 0xFFFFFF},     {"gra", 0x808080}, {"oli", 0x008010}, {"blu", 0xFF0000},
    {"mag", 0xFF00FF},    {"bla", 0x000000}, {"na", 0x800000},  {"cy", 0xFFFF00},
    {"se", 0x808000},     {"ye", 0x00FFFF},
};

// A text shorter than the prefix fails at its terminating null, which equals no prefix character,
// so nothing past the end is read.
bool StartsWithFolded(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    }
    return true;
}

void AddColour(std::vector<ColourValue>& colours, const char* text) {
    colours.push_back(ParseColour(text));
}

}  // namespace

ColourValue ParseColour(const char* text) {
    if (text == nullptr) return kBlack;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (std::isdigit(static_cast<unsigned char>(*text))) {
        // Base 0 lets the text choose its base: "0xFF" gives 255 (red), "010" is octal and gives
        // 8.
        return static_cast<ColourValue>(std::strtoul(text, nullptr, 0));
    }
    for (const NamedColour& named : kNamedColours) {
        if (StartsWithFolded(text, named.prefix)) return named.value;
    }
    return kBlack;
}

std::vector<ColourValue> ColourCycle::DefaultColourList() {
    return {0xFF0000, 0x6600FF, 0x00CCFF, 0x00CC00, 0xCC9900, 0x800080,
            0x9966FF, 0xCCCC00, 0x9900CC, 0xFF99FF, 0x808000, 0x99FF66,
            0xD7D7D7, 0xFFFFCD, 0x808000, 0x800000, 0xFFCC00, 0x000000};
}

ColourCycle& TheColourCycle() {
    static ColourCycle cycle;
    return cycle;
}

void ParseColourList(const char* value) {
    if (value == nullptr) return;
    std::vector<ColourValue> colours;
    // The value is tried as a file name first; only if it cannot be opened is it split as a list.
    if (FILE* file = std::fopen(value, "r")) {
        // A palette holds 256 colours; the cap also ends endless files such as devices.
        constexpr size_t kMaxColours = 4096;
        char line[256];
        while (colours.size() < kMaxColours && std::fgets(line, sizeof line, file) != nullptr) {
            AddColour(colours, line);
        }
        std::fclose(file);
    } else {
        std::string list(value);
        size_t start = 0;
        // For "red;;blue" the parts end at 3, 4 and 9; the blank middle one is skipped, and start
        // becomes 10, past the size of 9, which ends the loop.
        while (start <= list.size()) {
            size_t end = list.find_first_of(",;", start);
            if (end == std::string::npos) end = list.size();
            std::string part = list.substr(start, end - start);
            size_t text = part.find_first_not_of(" \t\n\v\f\r");
            if (text != std::string::npos) AddColour(colours, part.c_str() + text);
            start = end + 1;
        }
    }
    // An empty result would leave the series without colours: the list stays as it was.
    if (!colours.empty()) TheColourCycle().list = std::move(colours);
}

void NextColour(ColourValue& colour, int& patternState) {
    ColourCycle& cycle = TheColourCycle();
    // Wrapping before the read keeps the index in range, provided the list is not empty. With the
    // 18 default colours, call 19 returns the first colour again, now dotted.
    if (cycle.position >= cycle.list.size()) {
        // The states run 1, 3, 2, 4 and back to 1, not in numeric order.
        switch (cycle.patternState) {
            case kPatternSolid:
                cycle.patternState = kPatternDotted;
                break;
            case kPatternDotted:
                cycle.patternState = kPatternDashed;
                break;
            case kPatternDashed:
                cycle.patternState = kPatternDashDot;
                break;
            default:
                cycle.patternState = kPatternSolid;
                break;
        }
        cycle.position = 0;
    }
    patternState = cycle.patternState;
    colour = cycle.list[cycle.position++];
}
