#include "tabrex/formats/hooks.h"

#include "common/crc_exception.h"
#include "tabrex/formats/csv.h"
#include "tabrex/settings/settings.h"

FormatHooks& Hooks() {
    static FormatHooks hooks{ReadLineDefault, ReadAllDefault, SplitNothing, WriteCsvValueHook,
                             EndRowDefault};
    return hooks;
}

LineReading& Reading() {
    static LineReading reading;
    return reading;
}

void BeginLines() {
    Reading().linesRead = 0;
    Reading().overLimit = false;
}

void EndLine(std::string& line, bool delimited) {
    LineReading& reading = Reading();
    reading.lineEnd.clear();
    const size_t size = line.size();
    if (size >= 2 && line[size - 1] == '\n' && line[size - 2] == '\r') {
        line.erase(size - 2, 1);
        if (delimited) reading.lineEnd = '\r';
    }
    if (delimited) {
        reading.lineEnd += line.back();
        line.pop_back();
    }
    ++reading.linesRead;
}

namespace {

[[noreturn]] void Refuse(CRCException* error) {
    Reading().overLimit = true;
    throw error;
}

}  // namespace

void CheckLineSize(size_t size) {
    if (size > kMostLineBytes) {
        Refuse(MakeError(35, static_cast<long>(Reading().linesRead + 1),
                         static_cast<long>(kMostLineBytes)));
    }
}

void CheckRowSize(size_t size) {
    if (size > kMostLineBytes) {
        Refuse(MakeError(35, static_cast<long>(Reading().linesRead),
                         static_cast<long>(kMostLineBytes)));
    }
}

void CheckTextSize(size_t size) {
    if (size > kMostLineBytes) Refuse(MakeError(39, static_cast<long>(kMostLineBytes)));
}

bool ReadLineDefault(FILE* in, char rowDelim, std::string& line) {
    // A stream whose last read stopped at a delimiter is not yet at its end, so a text ending
    // with a delimiter yields one more, empty, line.
    if (feof(in) || ferror(in)) return false;
    line.clear();
    const int delimiter = static_cast<unsigned char>(rowDelim);
    // Bytes gather in a block before they go to the line: a tight loop over the stream's
    // buffer, with the length checked once a block.
    char block[4096];
    size_t used = 0;
    bool delimited = false;
    int c;
    while ((c = getc_unlocked(in)) != EOF) {
        block[used++] = static_cast<char>(c);
        if (c == delimiter) {
            delimited = true;
            break;
        }
        if (used == sizeof block) {
            line.append(block, used);
            used = 0;
            CheckLineSize(line.size());
        }
    }
    line.append(block, used);
    CheckLineSize(line.size() - (delimited ? 1 : 0));
    // A read error after some bytes still gives them; the next call sees the error.
    const bool readSome = !line.empty();
    EndLine(line, delimited);
    return readSome || !ferror(in);
}

bool ReadAllDefault(FILE* in, std::string& text) {
    if (feof(in) || ferror(in)) return false;
    text.clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) {
        text.append(chunk, got);
        CheckTextSize(text.size());
    }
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
