// The .reg file reader on any bytes, applied to a scratch store that is emptied after each
// input.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/registry/regfile/reg_import.h"
#include "platform/registry/registry.h"

namespace {

// Depth first: for A holding B, the call on A lists B, deletes it through A's open key, then
// deletes A from its parent.
void DeleteTree(const registry::Key& parent, const std::string& path) {
    registry::Key key;
    if (registry::OpenKey(parent, path, key) != 0) return;
    std::vector<registry::Subkey> subkeys;
    registry::ListSubkeys(key, subkeys);
    for (const registry::Subkey& subkey : subkeys) DeleteTree(key, subkey.name);
    registry::DeleteKey(parent, path);
}

// Every key a file made, below each top key of the store.
void Empty(const registry::Key& store) {
    for (const char* top : {"HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_USER"}) {
        // The key is built from the store's backend and a top key's name, so one handle opened on
        // the local machine root reaches all three trees. The top keys themselves stay; only what
        // lies below them is deleted.
        registry::Key key(store.backend(), top);
        std::vector<registry::Subkey> subkeys;
        registry::ListSubkeys(key, subkeys);
        for (const registry::Subkey& subkey : subkeys) DeleteTree(key, subkey.name);
    }
}

// Opened once per process and shared by every input, which is why each run has to end with Empty.
registry::Key Store() {
    static registry::Key store = [] {
        setenv("QUARTET_HOME", FuzzScratchDir("reg_file_fuzz").c_str(), 1);
        registry::Key key;
        registry::OpenRoot(registry::Root::LocalMachine, key);
        return key;
    }();
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registry::Key store = Store();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
    if (in == nullptr) return 0;
    registry::regfile::RegProblem problem;
    // Neither the result nor the problem is looked at: a refused file is an ordinary outcome here,
    // and only a crash or a sanitizer report counts.
    registry::regfile::ImportRegFile(store, in, problem);
    fclose(in);
    // Runs after a failed import too, which may have made keys before it stopped.
    Empty(store);
    return 0;
}
