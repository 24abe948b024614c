// Parses the input as a URL with proxy use off and on, and checks the limits and the proxy
// choice on what comes out. The first byte, when present, picks the bypass list's length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "pagepull/http/url.h"
#include "resources/pagepull_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseCatalogue(PagepullCatalogue());
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = size > 0 ? data[0] % (size + 1) : 0;
    for (int proxyUse : {0, 1}) {
        Settings().proxyUse = proxyUse;
        Settings().bypassList = input.substr(0, split);
        try {
            ParsedUrl url = ParseUrl(input.substr(split));
            if (url.host.empty() || url.host.size() > kMaxHostLength) __builtin_trap();
            if (url.path.empty() || url.path.size() > kMaxPathLength || url.path[0] != '/') {
                __builtin_trap();
            }
            if (url.port <= 0 || url.port > 65535) __builtin_trap();
            int use = UseProxy(url.host);
            if (use != 0 && (use != 1 || proxyUse == 0)) __builtin_trap();
        } catch (CRCException* error) {
            if (error->message.rfind("ERROR #", 0) != 0) __builtin_trap();
        }
    }
    return 0;
}
