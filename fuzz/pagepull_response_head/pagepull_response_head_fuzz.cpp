// Reads a response head from an in-memory peer, handing the input out in pieces whose size the
// first byte picks, then reads the body the way the exchange does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/crc_exception.h"
#include "fuzz/support/fuzz_support.h"
#include "pagepull/http/response_head.h"
#include "pagepull/http/settings.h"
#include "resources/pagepull_catalogue.h"
#include "tests/pagepull/memory_stream.h"

extern "C" void FuzzSetUp() {
    // Unexpected statuses print message 32 on standard error, which is discarded.
    UseCatalogue(PagepullCatalogue());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Settings().follow = (data[0] & 0x80) == 0;
    MemoryStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                        1 + data[0] % 64);
    try {
        ResponseHead head = ReadResponseHead(stream, "fuzz");
        if (head.status <= 0) __builtin_trap();
        for (;;) {
            int got = stream.readSome(4096);
            if (got <= 0) break;
            if (got > stream.bufferSize()) __builtin_trap();
        }
    } catch (CRCException* error) {
        if (error->message.rfind("ERROR #", 0) != 0) __builtin_trap();
    }
    return 0;
}
