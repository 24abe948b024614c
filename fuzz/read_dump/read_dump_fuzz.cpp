// The dump reader on any text, into a scratch store.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/messages.h"
#include "hivewand/dump.h"
#include "platform/registry/registry.h"
#include "resources/hivewand_catalogue.h"

namespace {

// Loads each input below the same key of a store that the first run sets up; nothing here clears
// it between runs, so an input can meet what earlier ones left.
std::string g_home;

registry::Key Root() {
    static registry::Key root = [] {
        char pattern[] = "/tmp/read_dump_fuzz.XXXXXX";
        g_home = mkdtemp(pattern);
        setenv("QUARTET_HOME", g_home.c_str(), 1);
        // Exit works in reverse order: root is destroyed first, then the directory is removed,
        // while g_home still exists.
        std::atexit([] { std::filesystem::remove_all(g_home); });
        UseCatalogue(HivewandCatalogue());
        registry::Key key;
        registry::OpenRoot(registry::Root::LocalMachine, key);
        return key;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registry::Key root = Root();
    std::string text(reinterpret_cast<const char*>(data), size);
    // The stream reads text's own buffer, so text must outlive it.
    FILE* in = fmemopen(text.data(), text.size(), "r");
    if (in == nullptr) return 0;
    ReadDump(root, "Software\\Fuzz", in);
    fclose(in);
    return 0;
}
