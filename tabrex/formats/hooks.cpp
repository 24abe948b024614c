#include "tabrex/formats/hooks.h"

#include <cstdlib>

#include "tabrex/formats/csv.h"
#include "tabrex/settings.h"

namespace {

// Shared by the default readers: getdelim grows it as a line needs.
struct LineBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    ~LineBuffer() { free(data); }
};

LineBuffer& Buffer() {
    static LineBuffer buffer;
    return buffer;
}

}  // namespace

FormatHooks& Hooks() {
    static FormatHooks hooks{ReadLineDefault, ReadAllDefault, SplitNothing, WriteCsvValueHook,
                             EndRowDefault};
    return hooks;
}

bool ReadLineDefault(FILE* in, char rowDelim, std::string& line) {
    // A stream whose last read stopped at a delimiter is not yet at its end, so a text ending
    // with a delimiter yields one more, empty, line.
    if (feof(in) || ferror(in)) return false;
    LineBuffer& buffer = Buffer();
    ssize_t length =
        getdelim(&buffer.data, &buffer.capacity, static_cast<unsigned char>(rowDelim), in);
    if (length <= 0) {
        line.clear();
        return !ferror(in);
    }
    line.assign(buffer.data, static_cast<size_t>(length));
    const bool delimited = line.back() == rowDelim;
    const size_t size = line.size();
    if (size >= 2 && line[size - 1] == '\n' && line[size - 2] == '\r') line.erase(size - 2, 1);
    if (delimited) line.pop_back();
    return true;
}

bool ReadAllDefault(FILE* in, std::string& text) {
    if (feof(in) || ferror(in)) return false;
    text.clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
    return true;
}

void EndRowDefault(FILE* out) {
    const char rowDelim = Settings().rowDelim;
    if (rowDelim == '\n') putc_unlocked('\r', out);
    putc_unlocked(rowDelim, out);
}

int32_t SplitNothing(RowValues& fields, std::string&) {
    fields.clear();
    return 0;
}

void WriteRow(FILE* out, const char* const* values, const size_t* lengths, size_t count) {
    const TransferSettings& settings = Settings();
    FormatHooks& hooks = Hooks();
    for (size_t i = 0; i < count; ++i) {
        hooks.WriteValue(out, values[i], lengths[i]);
        const bool last = i + 1 == count;
        if (settings.colDelim != '\0' && (!last || settings.tailDelim)) {
            putc_unlocked(settings.colDelim, out);
        }
    }
    hooks.EndRow(out);
}
