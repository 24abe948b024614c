// The hive reader on hostile files: never out of bounds, never more output than input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/hive/hive_format.h"
#include "platform/registry/hive/hive_reader.h"
#include "platform/registry/registry.h"

namespace {

class Counter : public registry::hive::HiveVisitor {
  public:
    int Key(const std::vector<std::string>& path, std::string_view className) override {
        for (const std::string& name : path) bytes += name.size();
        bytes += className.size();
        return 0;
    }
    int Value(std::string_view name, uint32_t, std::string_view data) override {
        bytes += name.size() + data.size();
        return 0;
    }
    size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    // A right checksum lets the fuzzer reach past the base block.
    if (file.size() >= registry::hive::kBaseBlockSize) {
        registry::hive::Put32(file, registry::hive::kChecksumOffset,
                              registry::hive::BaseBlockChecksum(file));
    }
    Counter counter;
    registry::hive::ReadHive(file, counter);
    // Paths repeat their parents' names, so allow for the depth.
    if (counter.bytes > size * 2 * (registry::kMaxKeyDepth + 1)) std::abort();
    return 0;
}
