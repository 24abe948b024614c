/*
 * Picks the stream an import reads and the way its rows are split. RunInput settles the name and
 * opens the file; ReadInput finds the format, sets the matching row splitter and hands over to
 * ImportRows or, for CAT, to ProcessCatInput. The shared settings carry the name, stream and
 * format between these steps.
 */
#include "tabrex/input.h"

#include <strings.h>

#include "common/crc_exception.h"
#include "common/options.h"
#include "common/standard_stream.h"
#include "tabrex/cat_input.h"
#include "tabrex/formats/csv.h"
#include "tabrex/formats/escaped.h"
#include "tabrex/formats/fixed.h"
#include "tabrex/formats/hooks.h"
#include "tabrex/formats/resolve.h"
#include "tabrex/session.h"
#include "tabrex/settings/settings.h"

namespace {

// Closes the input file when the command ends, however it ends.
class InputFile {
  public:
    ~InputFile() {
        if (!file_) return;
        std::fclose(file_);
        // The settings outlive this object, so the closed handle must not stay in them.
        Settings().input = stdin;
    }
    void Open(const std::string& name) {
        file_ = std::fopen(name.c_str(), "rb");
        if (!file_) throw MakeError(28, name);
        Settings().input = file_;
    }

  private:
    FILE* file_ = nullptr;
};

}  // namespace

void RunInput() {
    TransferSettings& settings = Settings();
    std::string name = settings.inputName.value_or("");
    if (name.empty()) {
        if (const char* arg = TakeArg(1, nullptr)) name = arg;
    }
    InputFile file;
    // Set here and not in ReadInput, which also runs for a single CAT section of a stream already
    // open.
    Reading().fileStart = true;
    if (name.empty() || strcasecmp(name.c_str(), "$stdin") == 0 || NamesStandardStream(name)) {
        settings.inputName = name.empty() ? "<stdin>" : name;
        settings.input = stdin;
    } else {
        settings.inputName = name;
        file.Open(name);
    }
    ReadInput();
}

void ReadInput() {
    TransferSettings& settings = Settings();
    ResolveFormatOptions();
    BeginLines();
    // This takes the line off the stream, so it has to be handed on below, or the import would
    // lose its names or first row.
    std::optional<std::string> first = FirstDataLine();
    if (!first) throw MakeError(30, settings.inputName.value_or(""));
    if (settings.format == FormatKind::kUnknown) settings.format = DetectFormat(*first);
    FormatHooks& hooks = Hooks();
    switch (settings.format) {
        case FormatKind::kCsv:
            hooks.SplitRow = SplitCsvRowHook;
            break;
        case FormatKind::kEscaped:
            hooks.SplitRow = SplitEscapedRowHook;
            break;
        case FormatKind::kFixed:
            hooks.SplitRow = SplitFixedRowHook;
            break;
        case FormatKind::kCat:
            ProcessCatInput(settings.input, *first);
            return;
        default:
            // Reached when neither the options nor the detection gave a format.
            throw MakeError(27, settings.inputName.value_or(""));
    }
    ImportRows(settings.input, std::move(first));
}
