// Reads the input as a table with one of the three splitters (chosen by the first byte, whose
// other bits pick the delimiter and quote) and formats every value back into label text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "chartle/data/data_table.h"
#include "common/crc_exception.h"
#include "fuzz/support/fuzz_support.h"
#include "resources/chartle_catalogue.h"

extern "C" void FuzzSetUp() {
    setenv("TZ", "UTC0", 1);
    UseCatalogue(ChartleCatalogue());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const RowSplitter kSplitters[] = {SplitQuoted, SplitPlain, SplitEscaped};
    static const char kDelimiters[] = {',', ';', '\t', '|'};
    SplitterSettings settings;
    settings.splitter = kSplitters[data[0] % 3];
    settings.delimiter = kDelimiters[(data[0] >> 2) % 4];
    if (data[0] & 0x10) settings.quote = '\'';
    FILE* input = size > 1 ? fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r")
                           : std::fopen("/dev/null", "r");
    if (input == nullptr) return 0;
    try {
        std::vector<DataColumn> columns = ReadTable(input, "fuzz.csv", settings);
        for (const DataColumn& column : columns) {
            if (column.values.size() != columns[0].values.size()) __builtin_trap();
            for (double value : column.values) column.parser->Format(value);
            column.parser->Format(column.minimum);
            column.parser->Format(column.maximum);
        }
    } catch (CRCException*) {
    }
    std::fclose(input);
    return 0;
}
