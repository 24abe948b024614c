#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads the tree of a regf hive held in memory. Every offset, length and count is checked
// against the file, each cell is read at most once (so no loop and no output larger than the
// file), and trees deeper than Windows allows are refused.
namespace registry::hive {

class HiveVisitor {
  public:
    virtual ~HiveVisitor() = default;
    // A key, by its names below the hive's root (empty for the root itself), before its
    // values; keys come parents first.
    virtual int Key(const std::vector<std::string>& path, std::string_view className) = 0;
    // A value of the key given last.
    virtual int Value(std::string_view name, uint32_t type, std::string_view data) = 0;
};

// The size of the hive bins that a sound base block (a file's first kBaseBlockSize bytes)
// announces; 0 when it is not one.
uint32_t BinsSize(std::string_view baseBlock);

// The size of the hive bin whose header (kBinHeaderSize bytes) stands `offset` bytes into
// the bins, when it is a sound one of at most `room` bytes; 0 otherwise.
uint32_t BinSize(std::string_view header, uint32_t offset, uint32_t room);

// 0, EBADMSG for a file that is not a sound hive, or the first error of the visitor.
int ReadHive(std::string_view file, HiveVisitor& visitor);

}  // namespace registry::hive
