// Whole charts in memory: the first line holds the options, the rest is the table. Any input
// must end in a GIF or a numbered error, inside the image and without undefined behaviour.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chartle/data/row_splitter.h"
#include "chartle/option_parser.h"
#include "chartle/options/chart_options.h"
#include "chartle/options/colour.h"
#include "chartle/render/build_chart.h"
#include "common/crc_exception.h"
#include "common/options.h"

namespace {

// Options that print a page and exit or name files to open stay out, and so do the sizes,
// which come from the first two bytes so that every run takes milliseconds.
bool Allowed(const std::string& option) {
    if (option.size() < 2 || (option[0] != '/' && option[0] != '-')) return false;
    if (option.find("zf") != std::string::npos) return false;  // font caches are written
    std::string name = option.substr(1);
    if (name[0] == '!') {
        name = name.substr(1);
    } else if (name.rfind("no", 0) == 0 && name.rfind("nox", 0) != 0) {
        name = name.substr(2);
    }
    if (name.empty()) return true;
    for (const char* banned : {"?", "ve", "ar", "ov", "ou", "w", "h"}) {
        if (name.rfind(banned, 0) == 0) return false;
    }
    if (name[0] == 'i' && name.rfind("int", 0) != 0) return false;  // input
    if (name[0] == 's' && (name.size() == 1 || !std::isalpha(static_cast<unsigned char>(name[1])) ||
                           name[1] == 'i')) {
        return false;  // size
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t end = text.find('\n');
    if (end == std::string::npos) return 0;
    std::vector<std::string> options;
    size_t start = 0;
    std::string line = text.substr(0, end);
    while (start < line.size()) {
        size_t blank = line.find(' ', start);
        if (blank == std::string::npos) blank = line.size();
        std::string option = line.substr(start, blank - start);
        if (Allowed(option)) options.push_back(option);
        start = blank + 1;
    }
    // Sizes come from the first two bytes, up to 300 x 300.
    int width = 1 + data[0] % 300;
    int height = 1 + (size > 1 ? data[1] : 0) % 300;
    options.push_back("/size=" + std::to_string(width) + "," + std::to_string(height));

    std::vector<char*> argv;
    std::string program = "chartle";
    argv.push_back(program.data());
    for (std::string& option : options) argv.push_back(option.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    TheColourCycle() = ColourCycle{};
    std::string table = text.substr(end + 1);
    FILE* input = fmemopen(table.data(), table.size(), "r");
    FILE* output = std::fopen("/dev/null", "wb");
    if (!input || !output) std::abort();
    try {
        SetArgs(&argc, argv.data(), KeywordMatch::BlankTolerant);
        ChartOptions chart = DefaultChartOptions();
        if (ParseChartOptions(chart) == ParseOutcome::Continue && chart.type != kChartNone) {
            BuildChart(chart, input, output, nullptr);
        }
    } catch (CRCException*) {
    }
    std::fclose(input);
    std::fclose(output);
    return 0;
}
