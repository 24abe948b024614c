// The first line of the input is a fixed-width list, the rest are rows: each row is split
// (with and without ignore) and written back; every field must come out at its column's width.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/crc_exception.h"
#include "tabrex/formats/fixed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    std::string spec(input.substr(0, end));
    if (spec.find('\0') != std::string::npos) return 0;
    FixedColumns layout;
    try {
        ParseFixedSpec(layout, spec.c_str(), ' ');
    } catch (CRCException*) {
        return 0;
    }
    // Rows wider than this would only make the writer slow.
    if (layout.totalWidth > 4096) return 0;
    std::string_view rows = end == std::string_view::npos ? "" : input.substr(end + 1);
    RowValues fields;
    while (true) {
        size_t cut = rows.find('\n');
        std::string_view line = rows.substr(0, cut);
        for (bool ignore : {false, true}) {
            try {
                SplitFixedRow(layout, line, '\n', ignore, fields);
            } catch (CRCException*) {
                continue;
            }
            char* buffer = nullptr;
            size_t written = 0;
            FILE* out = open_memstream(&buffer, &written);
            for (size_t i = 0; i < fields.size(); ++i) {
                const std::string& field = fields.text[i];
                WriteFixedValue(out, layout, fields.Null(i) ? nullptr : field.data(), field.size());
            }
            EndFixedRow(out, layout, '\n');
            std::fclose(out);
            std::free(buffer);
            size_t expected = fields.size() == 0 ? 2 : static_cast<size_t>(layout.totalWidth) + 2;
            if (written != expected || layout.current != 0) std::abort();
        }
        if (cut == std::string_view::npos) break;
        rows.remove_prefix(cut + 1);
    }
    return 0;
}
