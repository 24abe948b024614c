// The registry server's request decoder on a sequence of requests (each a 16-bit little-endian
// length and its bytes), against a store of its own for each input. Hive files are saved and
// loaded in the scratch folder only: a file name with a folder in it is left out, and one
// without is taken as a name there.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "platform/registry/remote/registry_server.h"
#include "platform/registry/remote/wire.h"
#include "platform/registry/sqlite_store.h"

namespace {

std::string g_home;

extern "C" void FuzzSetUp() {
    g_home = FuzzScratchDir("registry_request_fuzz");
}

std::optional<std::string> InScratchFolder(std::string_view request) {
    using registry::wire::Op;
    registry::wire::Reader in(request);
    const auto op = static_cast<Op>(in.U8());
    if (op != Op::SaveHive && op != Op::LoadHive) return std::string(request);
    const std::string_view path = in.Str();
    const std::string_view file = in.Str();
    if (!in.ok() || file.empty() || file == "." || file == ".." ||
        file.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    registry::wire::Writer out;
    out.U8(static_cast<uint8_t>(op));
    out.Str(path);
    out.Str(g_home + "/" + std::string(file));
    return out.bytes() + std::string(request.substr(1 + 4 + path.size() + 4 + file.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Emptied, not made again: it is the folder the hive files' names lead to.
    for (const auto& entry : std::filesystem::directory_iterator(g_home)) {
        std::filesystem::remove_all(entry.path());
    }
    {
        std::shared_ptr<registry::Backend> store = registry::OpenSqliteStore(g_home + "/store.db");
        std::string_view rest(reinterpret_cast<const char*>(data), size);
        while (rest.size() >= 2) {
            const size_t length = static_cast<uint8_t>(rest[0]) | static_cast<uint8_t>(rest[1])
                                                                      << 8;
            const std::string_view request = rest.substr(2, length);
            rest.remove_prefix(2 + request.size());
            const std::optional<std::string> confined = InScratchFolder(request);
            if (!confined) continue;
            std::string response;
            registry::AnswerRequest(*store, *confined, response);
        }
        store->Rollback();
    }
    return 0;
}
