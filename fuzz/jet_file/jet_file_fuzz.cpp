// Damaged Jet files through the whole backend: open, definitions, every row of every table.
// Failures must be engine failures with a message; the library must never be handed a file
// that makes it crash or loop. The last defence against a fault stays off here, so that the
// sanitizers report what the page checks let through.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/jet_messages.h"

namespace {

constexpr int32_t kRowLimit = 5000;

void ReadTable(dbengine::Database& database, const char* name) {
    try {
        database.GetTableDef(name);
    } catch (const dbengine::EngineFailure& failure) {
        if (failure.description().empty()) __builtin_trap();
    }
    try {
        auto rows = database.OpenRecordset(name, dbengine::kOpenSnapshot,
                                           dbengine::kForwardOnly + dbengine::kReadOnly);
        dbengine::RowBlock block;
        for (int32_t read = 0; read < kRowLimit;) {
            const int32_t got = rows->GetRows(50, block);
            if (got == 0) break;
            read += got;
        }
    } catch (const dbengine::EngineFailure& failure) {
        if (failure.description().empty()) __builtin_trap();
    }
}

}  // namespace

// libmdbsql's own leaks are suppressed by library name, which a fast unwind through glib's
// allocator never reaches.
extern "C" const char* __lsan_default_options() {
    return "fast_unwind_on_malloc=0:print_suppressions=0";
}

// The memory bound on the library's reading must fail an allocation, as it does without the
// sanitizer, not end the process.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// glib's allocator hands every block to malloc, so that a call cut short for the memory it
// took leaves no lock held and the next input finds the library as the first did.
extern "C" void FuzzSetUp() {
    setenv("G_SLICE", "always-malloc", 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (dbengine::jet::LibraryMessages::Poisoned()) __builtin_trap();
    const int fd = memfd_create("jet-fuzz", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    dbengine::Engine engine;
    try {
        auto database = engine.GetWorkspace().OpenDatabase(path, false, true);
        // The tables of the seed files, and queries through the SQL library whose conditions
        // read a fixed-length value, a text and a memo.
        for (const char* name : {"DateTest", "Asset Items", "Shippers", "MSysObjects"}) {
            ReadTable(*database, name);
        }
        for (const char* query : {"select * from DateTest where IDCol > 2",
                                  "select * from DateTest where ShortTextCol = 'Hello'",
                                  "select * from DateTest where LongTextCol like 'Pre%'"}) {
            ReadTable(*database, query);
        }
    } catch (const dbengine::EngineFailure& failure) {
        if (failure.description().empty()) __builtin_trap();
    }
    close(fd);
    return 0;
}
