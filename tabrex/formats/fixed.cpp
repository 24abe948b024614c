#include "tabrex/formats/fixed.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/crc_exception.h"
#include "tabrex/formats/escapes.h"
#include "tabrex/settings/settings.h"

namespace {

// Reads one entry from left to right. "ID:5-0" gives the name ID, width 5, right alignment and the
// pad "0".
void ParseEntry(FixedColumns& layout, const std::string& entry, char padChar) {
    FixedColumn column;
    const char* sizePart = entry.c_str();
    size_t colon = entry.find(':');
    if (colon != std::string::npos) {
        // One bare size clears allNamed for good, so "10,NAME:20" raises 18, while "NAME:20,10" is
        // accepted with allNamed false.
        if (!layout.allNamed) throw MakeError(18, entry);
        column.name = entry.substr(0, colon);
        sizePart += colon + 1;
        while (*sizePart == ' ' || (*sizePart >= '\t' && *sizePart <= '\r')) ++sizePart;
    } else {
        layout.allNamed = false;
    }

    char* end = nullptr;
    // strtol leaves errno alone on success, so an ERANGE from an earlier call would otherwise
    // reject a good size.
    errno = 0;
    // Base 0 also accepts hexadecimal and octal, so "010" is a width of 8. `end` is left on the
    // alignment sign or the pad character.
    long size = std::strtol(sizePart, &end, 0);
    // A size beyond 32 bits, or one that would carry the total past it, is no usable size.
    if (end == sizePart || size <= 0 || errno == ERANGE ||
        size > std::numeric_limits<int32_t>::max() - layout.totalWidth) {
        throw MakeError(17, sizePart);
    }
    column.width = static_cast<int32_t>(size);
    // The size was compared with the room left below the 32-bit limit, so this sum cannot
    // overflow.
    layout.totalWidth += column.width;

    // The first sign is always read as alignment. To pad with "-" on the right, the entry needs a
    // sign before it, as in "5+-".
    if (*end == '-') {
        column.rightAligned = true;
        ++end;
    } else if (*end == '+') {
        ++end;
    }
    column.pad = *end ? DecodeOptionChar(end) : padChar;
    layout.columns.push_back(std::move(column));
}

void WritePad(FILE* out, char pad, size_t count) {
    for (size_t i = 0; i < count; ++i) std::putc(pad, out);
}

}  // namespace

int32_t ParseFixedSpec(FixedColumns& layout, const char* text, char padChar) {
    // Clearing first means a null list gives an empty layout and a second parse does not add to
    // the first.
    layout = FixedColumns{};
    if (!text) return 0;
    std::string_view rest(text);
    while (!rest.empty()) {
        // Entries are cut before escapes are decoded, so a separator used as pad character must be
        // written as a code, such as \054 for a comma. Empty entries are skipped: "5,,3" has two
        // columns.
        size_t cut = rest.find_first_of(",;|");
        std::string_view entry = rest.substr(0, cut);
        if (!entry.empty()) ParseEntry(layout, std::string(entry), padChar);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return static_cast<int32_t>(layout.columns.size());
}

int32_t SplitFixedRow(const FixedColumns& layout, std::string_view line, char rowDelim, bool ignore,
                      RowValues& fields) {
    fields.clear();
    if (line.empty() || layout.columns.empty()) return 0;
    if (line.size() < static_cast<size_t>(layout.totalWidth) && !ignore) {
        throw MakeError(34, static_cast<long>(layout.totalWidth));
    }
    size_t start = 0;
    for (const FixedColumn& column : layout.columns) {
        // Whatever lies past the end of a short line counts as empty.
        std::string_view piece =
            start < line.size() ? line.substr(start, column.width) : std::string_view();
        // With pad "0" and right alignment, "00042" becomes "42". A piece made only of padding,
        // such as "00000", becomes empty and is marked null.
        if (column.rightAligned) {
            size_t first = piece.find_first_not_of(column.pad);
            piece.remove_prefix(first == std::string_view::npos ? piece.size() : first);
        } else {
            size_t last = piece.find_last_not_of(column.pad);
            piece = piece.substr(0, last == std::string_view::npos ? 0 : last + 1);
        }
        fields.Append(std::string(piece), piece.empty());
        start += column.width;
    }
    // Other characters past the last column are ignored.
    if (start < line.size() && line[start] == rowDelim) fields.Append(std::string(), true);
    return static_cast<int32_t>(fields.size());
}

void WriteFixedValue(FILE* out, FixedColumns& layout, const char* bytes, size_t length) {
    if (layout.current >= static_cast<int32_t>(layout.columns.size())) return;
    // The position moves on for null values too, so later values stay in their own columns.
    const FixedColumn& column = layout.columns[layout.current++];
    size_t width = static_cast<size_t>(column.width);
    if (!bytes) {
        WritePad(out, column.pad, width);
    } else if (length >= width) {
        // A long value keeps its first `width` bytes, whatever the alignment.
        std::fwrite(bytes, 1, width, out);
    } else if (column.rightAligned) {
        WritePad(out, column.pad, width - length);
        std::fwrite(bytes, 1, length, out);
    } else {
        std::fwrite(bytes, 1, length, out);
        WritePad(out, column.pad, width - length);
    }
}

// Columns that got no value are not padded here, so a full-width row needs one write per column,
// nulls included.
void EndFixedRow(FILE* out, FixedColumns& layout, char rowDelim) {
    if (rowDelim == '\n') std::putc('\r', out);
    std::putc(rowDelim, out);
    layout.current = 0;
}

int32_t SplitFixedRowHook(RowValues& fields, std::string& line) {
    const TransferSettings& settings = Settings();
    return SplitFixedRow(settings.fixedColumns, line, settings.rowDelim, settings.ignore, fields);
}

void WriteFixedValueHook(FILE* out, const char* bytes, size_t length) {
    WriteFixedValue(out, Settings().fixedColumns, bytes, length);
}

void EndFixedRowHook(FILE* out) {
    TransferSettings& settings = Settings();
    EndFixedRow(out, settings.fixedColumns, settings.rowDelim);
}
