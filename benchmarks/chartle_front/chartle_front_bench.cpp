// Reading tables: numbers, dates and text through the default splitter, and the date forms
// from the first (fastest) to the last (slowest) in the order they are tried.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chartle/data/data_table.h"
#include "chartle/data/parse_date.h"

namespace {

// Builds CSV texts in memory and times ReadTable over them, then times ParseDate on single
// strings. The two table texts are function-local statics, so they are built once and their
// generation stays outside the timed loops. main fixes the time zone before the benchmarks run, so
// local-time conversions do not depend on the machine.
std::string Table(int rows, const char* (*cell)(int row, char* buffer)) {
    std::string text = "Label,A,B,C\n";
    char buffer[64];
    for (int i = 0; i < rows; ++i) {
        text += cell(i, buffer);
        text += '\n';
    }
    return text;
}

void ReadTableOf(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // Opened anew in each iteration because reading uses the stream up. Mode "r" never writes
        // to the buffer, which is what the const_cast relies on.
        FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        auto columns = ReadTable(input, "bench.csv", SplitterSettings{});
        benchmark::DoNotOptimize(columns);
        std::fclose(input);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadNumbers(benchmark::State& state) {
    static const std::string text = Table(100000, [](int row, char* buffer) -> const char* {
        // Row 1001 gives r5,1001,24.25,"$1,001.50"; the quotes keep the comma inside the amount
        // from splitting the cell.
        std::snprintf(buffer, 64, "r%d,%d,%d.25,\"$1,%03d.50\"", row % 12, row, row % 977,
                      row % 1000);
        return buffer;
    });
    ReadTableOf(state, text);
}
BENCHMARK(BM_ReadNumbers)->Unit(benchmark::kMillisecond);

void BM_ReadDates(benchmark::State& state) {
    static const std::string text = Table(100000, [](int row, char* buffer) -> const char* {
        // Row 30 gives 7/3/97,3 Sep 1997 14:05:00 GMT,30,x. Days stop at 28, so they exist in any
        // month.
        std::snprintf(buffer, 64, "%d/%d/97,%d Sep 1997 14:05:00 GMT,%d,x", row % 12 + 1,
                      row % 28 + 1, row % 28 + 1, row);
        return buffer;
    });
    ReadTableOf(state, text);
}
BENCHMARK(BM_ReadDates)->Unit(benchmark::kMillisecond);

void BM_ParseDate(benchmark::State& state) {
    static const char* const kTexts[] = {"30 Sep 1997 14:05:00 GMT", "9/30/97", "Sep 1997",
                                         "970930", "not a date"};
    const char* text = kTexts[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(ParseDate(text, 1781518830));
    state.SetLabel(text);
}
// The range indexes kTexts, so its upper end must stay at the last entry.
BENCHMARK(BM_ParseDate)->DenseRange(0, 4);

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC0", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
