/*
 * Loads the trusted roots on first need and hands out the same objects for the rest of the run.
 * Both sets are released from their unique_ptr and never deleted, so callers may keep the pointers
 * but must not free them.
 */
#include "pagepull/http/trusted_roots.h"

#include <memory>
#include <string>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "pagepull/ssl/store/trusted_roots_file.h"

const TrustedRoots* ConfiguredTrustedRoots() {
    static const TrustedRoots* configured = nullptr;
    static bool read = false;
    if (read) return configured;
    const std::string& path = Settings().trustedRoots;
    if (!path.empty()) {
        auto loaded = std::make_unique<TrustedRoots>();
        std::string reason;
        // Raising here leaves `read` false, so a later call tries the file again; the half-filled
        // roots are freed by the unique_ptr.
        if (!loadTrustedRootsFile(path, *loaded, reason)) throw MakeError(70, path, reason);
        configured = loaded.release();
    }
    // Set also when no file is named, so a null answer is remembered too and later changes of the
    // setting have no effect.
    read = true;
    return configured;
}

const TrustedRoots& LegacyTrustedRoots() {
    if (const TrustedRoots* configured = ConfiguredTrustedRoots()) return *configured;
    static const TrustedRoots* builtIn = [] {
        auto roots = std::make_unique<TrustedRoots>();
        addBuiltInTrustedRoots(*roots);
        return roots.release();
    }();
    return *builtIn;
}
