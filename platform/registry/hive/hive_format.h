#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The parts of the regf layout that the reader and the writer share. Offsets of cells count
// from the start of the first hive bin, which follows the 4096-byte base block.
namespace registry::hive {

constexpr uint32_t kBaseBlockSize = 4096;
constexpr uint32_t kBinAlignment = 4096;
constexpr uint32_t kBinHeaderSize = 32;
constexpr uint32_t kChecksumOffset = 0x1fc;
constexpr uint32_t kNoCell = 0xffffffff;

// Base block fields.
constexpr uint32_t kRootCellField = 0x24;
constexpr uint32_t kBinsSizeField = 0x28;

// Key node ("nk") fields, from the start of the cell's data.
constexpr uint32_t kNkFlags = 0x02;
constexpr uint32_t kNkParent = 0x10;
constexpr uint32_t kNkSubkeyCount = 0x14;
constexpr uint32_t kNkSubkeyList = 0x1c;
constexpr uint32_t kNkValueCount = 0x24;
constexpr uint32_t kNkValueList = 0x28;
constexpr uint32_t kNkSecurity = 0x2c;
constexpr uint32_t kNkClass = 0x30;
constexpr uint32_t kNkNameLength = 0x48;
constexpr uint32_t kNkClassLength = 0x4a;
constexpr uint32_t kNkSize = 0x4c;
constexpr uint16_t kKeyHiveEntry = 0x0004;
constexpr uint16_t kKeyNoDelete = 0x0008;
constexpr uint16_t kKeyCompressedName = 0x0020;

// Value ("vk") fields.
constexpr uint32_t kVkNameLength = 0x02;
constexpr uint32_t kVkDataSize = 0x04;
constexpr uint32_t kVkData = 0x08;
constexpr uint32_t kVkType = 0x0c;
constexpr uint32_t kVkFlags = 0x10;
constexpr uint32_t kVkSize = 0x14;
constexpr uint16_t kValueCompressedName = 0x0001;
constexpr uint32_t kDataInline = 0x80000000;

// Values longer than one segment live in a big-data record ("db") of segments.
constexpr uint32_t kSegmentSize = 16344;

// Subkey lists with more entries are split into an index root ("ri") of leaves.
constexpr uint32_t kMaxLeafEntries = 512;

// Deeper trees are not hives Windows would load.
constexpr int kMaxDepth = 512;

inline uint16_t Get16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline uint32_t Get32(std::string_view bytes, size_t at) {
    return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}

inline void Put16(std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

inline void Put32(std::string& bytes, size_t at, uint32_t v) {
    Put16(bytes, at, static_cast<uint16_t>(v));
    Put16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

inline void Put64(std::string& bytes, size_t at, uint64_t v) {
    Put32(bytes, at, static_cast<uint32_t>(v));
    Put32(bytes, at + 4, static_cast<uint32_t>(v >> 32));
}

// XOR of the base block's first 127 double words; 0 and all ones are not used.
uint32_t BaseBlockChecksum(std::string_view baseBlock);

// Value types whose data hives hold as UTF-16LE.
bool IsStringType(uint32_t type);

// The current time as a Windows FILETIME.
uint64_t FileTimeNow();

}  // namespace registry::hive
