// The settings store: bulk set and get in one process, and the open-and-read that every tool
// run pays.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/sqlite_store.h"

namespace {

constexpr int kValues = 100000;

// Gives a benchmark its own empty store directory and deletes it afterwards. Declare it before any
// key: locals are destroyed in reverse order, so the keys go before their directory does.
struct Scratch {
    Scratch() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/registry_bench.XXXXXX";
        dir = mkdtemp(pattern);
        setenv("QUARTET_HOME", dir.c_str(), 1);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    // Opens the store again on each call, which BM_OpenAndReadOne relies on for its fresh handle.
    registry::Key Machine() {
        return registry::Key(registry::OpenSqliteStore(File()), "HKEY_LOCAL_MACHINE");
    }
    std::string File() const { return dir + "/registry.db"; }
    std::string dir;
};

registry::Key Bench(Scratch& scratch) {
    registry::Key key;
    registry::CreateKey(scratch.Machine(), "Software\\Bench", "", key);
    return key;
}

void SetValues(registry::Key& key) {
    for (int i = 0; i < kValues; ++i) {
        std::string name = "value" + std::to_string(i);
        registry::SetValue(key, name, registry::kString, name);
    }
}

// No transaction surrounds the sets here, which is the contrast with the next benchmark. Creating
// and deleting the directory counts towards the time in both.
void BM_Set100kOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        Scratch scratch;
        registry::Key key = Bench(scratch);
        SetValues(key);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Set100kOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Set100kInTransaction(benchmark::State& state) {
    for (auto _ : state) {
        Scratch scratch;
        registry::Key key = Bench(scratch);
        // Declared after the key it works on, so it is also destroyed first.
        registry::Transaction batch(key);
        SetValues(key);
        batch.Commit();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Set100kInTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Get100k(benchmark::State& state) {
    Scratch scratch;
    registry::Key key = Bench(scratch);
    {
        // Filling the store happens once, before timing. The inner scope ends the transaction
        // before the first read.
        registry::Transaction batch(key);
        SetValues(key);
        batch.Commit();
    }
    registry::Value value;
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) {
            registry::QueryValue(key, "value" + std::to_string(i), value);
        }
    }
    // Counts values, not passes: 3 iterations are 300000 items.
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Get100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// A fresh store handle per iteration: open the file, read one value, close.
void BM_OpenAndReadOne(benchmark::State& state) {
    Scratch scratch;
    registry::Key key = Bench(scratch);
    registry::SetValue(key, "Error", registry::kString, "x");
    registry::Value value;
    for (auto _ : state) {
        // Declared inside the loop, so its destruction is part of each measured pass.
        registry::Key fresh;
        registry::OpenKey(scratch.Machine(), "Software\\Bench", fresh);
        if (registry::QueryValue(fresh, "Error", value) != 0) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_OpenAndReadOne)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
