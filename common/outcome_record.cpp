/*
 * Keeps the outcome of the latest run in one registry value: the root is opened, the key is
 * created or opened beneath it, and the exit code decides whether the value is set or deleted.
 */
#include "common/outcome_record.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/registry/registry.h"

bool RecordOutcome(std::string_view keyPath, int exitCode, const CRCException& error) {
    registry::Key root;
    registry::Key key;
    if (registry::OpenRoot(registry::Root::LocalMachine, root) != 0) return true;
    if (registry::CreateKey(root, keyPath, "", key) != 0) return true;
    if (exitCode == 0) {
        int rc = registry::DeleteValue(key, "Error");
        // ENOENT counts as success, because after two good runs in a row the value is already
        // gone.
        return rc == 0 || rc == ENOENT;
    }
    std::string message = error.message;
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
        message.pop_back();
    }
    // Strings are stored with their terminating null, as the registry keeps them.
    message.push_back('\0');
    return registry::SetValue(key, "Error", registry::kString, message) == 0;
}

void RecordOutcomeOrSay(std::string_view keyPath, int exitCode, const CRCException& error) {
    if (!RecordOutcome(keyPath, exitCode, error)) {
        std::fprintf(stderr, "ERROR #%ld: Unable to report error#%ld\n", 998L,
                     static_cast<long>(exitCode));
    }
}
