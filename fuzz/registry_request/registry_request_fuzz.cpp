// The registry server's request decoder on any bytes, against a scratch store.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/registry/remote/registry_server.h"
#include "platform/registry/sqlite_store.h"

namespace {

std::string g_home;

registry::Backend& Store() {
    static std::shared_ptr<registry::Backend> store = [] {
        char pattern[] = "/tmp/registry_request_fuzz.XXXXXX";
        g_home = mkdtemp(pattern);
        std::atexit([] { std::filesystem::remove_all(g_home); });
        return registry::OpenSqliteStore(g_home + "/registry.db");
    }();
    return *store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string response;
    // Hive files would land wherever the input names them; requests for them are not decoded.
    if (size > 0 && (data[0] == 15 || data[0] == 16)) return 0;
    registry::AnswerRequest(Store(), std::string_view(reinterpret_cast<const char*>(data), size),
                            response);
    Store().Rollback();
    return 0;
}
