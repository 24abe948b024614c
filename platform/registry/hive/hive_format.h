#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The regf layout as the reader and the writer use it: every record, field offset and size.
// A hive file is a base block, then hive bins of cells. Offsets of cells count from the start
// of the first bin; field offsets count from the start of a cell's data, after its size.
namespace registry::hive {

// Base block: the file's first 4096 bytes.
constexpr std::string_view kBaseSignature = "regf";
constexpr uint32_t kBaseBlockSize = 4096;
constexpr uint32_t kPrimarySequenceField = 0x04;
constexpr uint32_t kSecondarySequenceField = 0x08;  // equal to the primary: file consistent
constexpr uint32_t kBaseTimeField = 0x0c;
constexpr uint32_t kMajorVersionField = 0x14;
constexpr uint32_t kMinorVersionField = 0x18;
constexpr uint32_t kFileTypeField = 0x1c;    // 0: a primary file
constexpr uint32_t kFileFormatField = 0x20;  // 1: direct memory load
constexpr uint32_t kRootCellField = 0x24;
constexpr uint32_t kBinsSizeField = 0x28;
constexpr uint32_t kClusteringField = 0x2c;
constexpr uint32_t kChecksumOffset = 0x1fc;
constexpr uint32_t kMajorVersion = 1;
constexpr uint32_t kMinorVersionWritten = 5;
// Hives before version 1.4 keep even large data in one cell.
constexpr uint32_t kFirstSegmentedMinor = 4;

// Hive bin ("hbin") header; bins are whole multiples of 4096 bytes.
constexpr std::string_view kBinSignature = "hbin";
constexpr uint32_t kBinAlignment = 4096;
constexpr uint32_t kBinHeaderSize = 32;
constexpr uint32_t kBinOffsetField = 0x04;
constexpr uint32_t kBinSizeField = 0x08;
constexpr uint32_t kBinTimeField = 0x14;

// Cell: a signed 32-bit size (negative while allocated), then the data; sizes are multiples
// of 8. Every record begins with its two-letter signature.
constexpr uint32_t kCellHeaderSize = 4;
constexpr uint32_t kCellAlignment = 8;
constexpr uint32_t kSignatureSize = 2;
constexpr uint32_t kNoCell = 0xffffffff;

// Key node ("nk").
constexpr uint32_t kNkFlags = 0x02;
constexpr uint32_t kNkTime = 0x04;
constexpr uint32_t kNkParent = 0x10;
constexpr uint32_t kNkSubkeyCount = 0x14;
constexpr uint32_t kNkSubkeyList = 0x1c;
constexpr uint32_t kNkVolatileSubkeyList = 0x20;
constexpr uint32_t kNkValueCount = 0x24;
constexpr uint32_t kNkValueList = 0x28;
constexpr uint32_t kNkSecurity = 0x2c;
constexpr uint32_t kNkClass = 0x30;
constexpr uint32_t kNkLongestSubkeyName = 0x34;  // the longest lengths below, in bytes of UTF-16
constexpr uint32_t kNkLongestClass = 0x38;
constexpr uint32_t kNkLongestValueName = 0x3c;
constexpr uint32_t kNkLongestValueData = 0x40;
constexpr uint32_t kNkNameLength = 0x48;
constexpr uint32_t kNkClassLength = 0x4a;
constexpr uint32_t kNkSize = 0x4c;  // the name follows
constexpr uint16_t kKeyHiveEntry = 0x0004;
constexpr uint16_t kKeyNoDelete = 0x0008;
constexpr uint16_t kKeyCompressedName = 0x0020;

// Value ("vk").
constexpr uint32_t kVkNameLength = 0x02;
constexpr uint32_t kVkDataSize = 0x04;
constexpr uint32_t kVkData = 0x08;
constexpr uint32_t kVkType = 0x0c;
constexpr uint32_t kVkFlags = 0x10;
constexpr uint32_t kVkSize = 0x14;  // the name follows
constexpr uint16_t kValueCompressedName = 0x0001;
constexpr uint32_t kDataInline = 0x80000000;  // in the data size: up to 4 bytes in kVkData
constexpr uint32_t kInlineDataSize = 4;

// Security ("sk"), shared by keys through a ring of references.
constexpr uint32_t kSkNext = 0x04;
constexpr uint32_t kSkPrevious = 0x08;
constexpr uint32_t kSkReferences = 0x0c;
constexpr uint32_t kSkDescriptorSize = 0x10;
constexpr uint32_t kSkSize = 0x14;  // the descriptor follows

// The self-relative security descriptor of an sk record: a header, the owner and group SIDs,
// then the discretionary ACL of its access entries (ACEs).
constexpr uint32_t kSdHeaderSize = 20;
constexpr uint8_t kSdRevision = 1;
constexpr uint32_t kSdControl = 0x02;
constexpr uint16_t kSdSelfRelativeWithDacl = 0x8004;
constexpr uint32_t kSdOwner = 0x04;
constexpr uint32_t kSdGroup = 0x08;
constexpr uint32_t kSdDacl = 0x10;
constexpr uint32_t kAclHeaderSize = 8;
constexpr uint8_t kAclRevision = 2;
constexpr uint32_t kAclSize = 0x02;
constexpr uint32_t kAclCount = 0x04;
constexpr uint32_t kAceHeaderSize = 8;
constexpr uint8_t kAceAccessAllowed = 0;
constexpr uint8_t kAceInheritedBySubkeys = 0x02;
constexpr uint32_t kAceType = 0x00;
constexpr uint32_t kAceFlags = 0x01;
constexpr uint32_t kAceSize = 0x02;
constexpr uint32_t kAceMask = 0x04;

// Subkey lists: "lf" and "lh" leaves of offset and hash pairs, "li" leaves of offsets, an
// "ri" index root of leaf offsets. The value list of a key is a bare array of offsets.
constexpr uint32_t kListCount = 0x02;
constexpr uint32_t kListEntries = 0x04;
constexpr uint32_t kHashEntrySize = 8;  // offset, then the name hash
constexpr uint32_t kHashEntryHash = 4;
constexpr uint32_t kOffsetEntrySize = 4;

// Big data ("db"): values longer than one segment, as a list of segments.
constexpr uint32_t kDbSegmentCount = 0x02;
constexpr uint32_t kDbSegmentList = 0x04;
constexpr uint32_t kDbSize = 0x08;
constexpr uint32_t kSegmentSize = 16344;

// Subkey lists with more entries are split into an index root ("ri") of leaves.
constexpr uint32_t kMaxLeafEntries = 512;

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
