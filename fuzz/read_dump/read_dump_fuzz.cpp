// The dump reader on any text, into a scratch store whose key it writes is deleted after each
// input.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/messages.h"
#include "fuzz/support/fuzz_support.h"
#include "hivewand/dump.h"
#include "platform/registry/registry.h"
#include "resources/hivewand_catalogue.h"

namespace {

constexpr const char* kTarget = "Software\\Fuzz";

// Children go first and the key itself last. The subkeys are listed in full before the first
// deletion, so the loop never walks a list that is changing under it. A key that doesn't open ends
// the call quietly, as when a dump made nothing.
void DeleteTree(const registry::Key& parent, const std::string& path) {
    registry::Key key;
    if (registry::OpenKey(parent, path, key) != 0) return;
    std::vector<registry::Subkey> subkeys;
    registry::ListSubkeys(key, subkeys);
    for (const registry::Subkey& subkey : subkeys) DeleteTree(key, subkey.name);
    registry::DeleteKey(parent, path);
}

// The lambda runs on the first call only, and later inputs share the one open root. The home
// folder is set before the root is opened, to keep the store in scratch space.
registry::Key Root() {
    static registry::Key root = [] {
        setenv("QUARTET_HOME", FuzzScratchDir("read_dump_fuzz").c_str(), 1);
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
    // The stream reads straight from text's buffer, so text must outlive it.
    FILE* in = fmemopen(text.data(), text.size(), "r");
    if (in == nullptr) return 0;
    ReadDump(root, kTarget, in);
    fclose(in);
    // ReadDump's result is ignored, and the tree is deleted even after a refused dump, since keys
    // left behind would change what the next input meets.
    DeleteTree(root, kTarget);
    return 0;
}
