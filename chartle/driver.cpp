#include "chartle/driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chartle/help_pages.h"
#include "chartle/option_help.h"
#include "chartle/option_parser.h"
#include "chartle/output_file.h"
#include "chartle/render/build_chart.h"
#include "common/crc_exception.h"
#include "common/long_options.h"
#include "common/options.h"
#include "common/standard_stream.h"
#include "common/top_level.h"
#include "resources/chartle_catalogue.h"

namespace {

// Closes a file on every way out, but never the standard streams.
class OpenFile {
  public:
    explicit OpenFile(FILE* file) : file_(file) {}
    ~OpenFile() {
        if (file_ != nullptr && file_ != stdin && file_ != stdout) std::fclose(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FILE* get() const { return file_; }

  private:
    FILE* file_;
};

// True when both paths name one existing file, which opening the output would empty.
bool SameFile(const char* output, const char* other) {
    struct stat a, b;
    if (output == nullptr || other == nullptr) return false;
    if (stat(output, &a) != 0 || stat(other, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int RunChart(ChartOptions options) {
    if (options.outputPath != nullptr && NamesStandardStream(options.outputPath)) {
        options.outputPath = nullptr;
    }
    if (options.inputPath != nullptr && NamesStandardStream(options.inputPath)) {
        options.inputPath = nullptr;
    }
    // The output must never be the input or the overlay, which writing it would destroy.
    if (SameFile(options.outputPath, options.inputPath) ||
        SameFile(options.outputPath, options.overlayPath)) {
        throw MakeError(2, options.outputPath);
    }
    OutputFile output(options.outputPath);
    OpenFile input(options.inputPath != nullptr ? std::fopen(options.inputPath, "r") : stdin);
    if (input.get() == nullptr) throw MakeError(1, options.inputPath);
    OpenFile overlay(options.overlayPath != nullptr ? std::fopen(options.overlayPath, "rb")
                                                    : nullptr);
    if (options.overlayPath != nullptr && overlay.get() == nullptr) {
        throw MakeError(6, options.overlayPath);
    }
    int result = BuildChart(options, input.get(), output.get(), overlay.get());
    output.Commit();
    return result;
}

int RunChartle(int argc, char** argv) {
    UseCatalogue(ChartleCatalogue(), MessageStyle{2048, 0});
    try {
        // -h is the height here, so only the long form asks for help.
        if (LongOption asked = FindLongOption(argc, argv, false); asked != LongOption::None) {
            if (asked == LongOption::Version) {
                PrintPage(kVersionPage);
            } else {
                std::fputs(ChartleHelpPage().c_str(), stdout);
            }
            if (!StandardOutputWritten()) throw MakeErrorBecause(std::strerror(errno), 2, "-");
            return 0;
        }
        ChartOptions options = DefaultChartOptions();
        SetArgs(&argc, argv, KeywordMatch::BlankTolerant);
        if (ParseChartOptions(options) == ParseOutcome::PagePrinted) return 0;
        if (options.type == kChartNone) throw MakeError(3);
        if (argc > 1) throw MakeError(10, argv[1]);
        return RunChart(options);
    } catch (CRCException* error) {
        // Standard output may be the picture: messages stay out of it.
        WriteChartleMessage(stderr, *error);
        return ChartleExitCode(error->number);
    } catch (...) {
        std::fputs(kChartleUnexpectedMessage, stderr);
        return kChartleUnexpectedExit;
    }
}
