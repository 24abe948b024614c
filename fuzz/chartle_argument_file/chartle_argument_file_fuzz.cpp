// Writes the input to a file and reads it as an argument file, so every option lookup and
// spec parser runs over its lines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chartle/argument_file.h"
#include "chartle/option_parser.h"
#include "common/crc_exception.h"
#include "common/options.h"
#include "fuzz/support/fuzz_support.h"
#include "resources/chartle_catalogue.h"

namespace {

// Filled in by FuzzSetUp, which must run before the first input.
std::string g_path;

}  // namespace

extern "C" void FuzzSetUp() {
    UseCatalogue(ChartleCatalogue());
    g_path = FuzzScratchDir("chartle_argument_file_fuzz") + "/arguments.txt";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // These settings outlive a run and parsing may change them, so they are reset to keep one
    // input from affecting the next.
    TheSplitterSettings() = SplitterSettings{};
    TheColourCycle() = ColourCycle{};
    DateFormat() = nullptr;
    std::string program = "chartle";
    std::string option = "/args=" + g_path;
    // The scanner removes entries from this vector in place and hands out pointers into the
    // strings, so program and option must outlive the parse.
    std::vector<char*> argv = {program.data(), option.data(), nullptr};
    int argc = 2;
    SetArgs(&argc, argv.data(), KeywordMatch::BlankTolerant);
    ChartOptions options = DefaultChartOptions();
    try {
        ParseChartOptions(options);
    } catch (CRCException*) {
    }
    // Checked after a rejected input too: even a parse that threw must leave at least one colour
    // in the cycle.
    if (TheColourCycle().list.empty()) __builtin_trap();
    ReleaseArgumentFiles();
    ReleaseKeptTexts();
    std::remove(g_path.c_str());
    return 0;
}
