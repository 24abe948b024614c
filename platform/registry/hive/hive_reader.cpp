/*
 * Parses a hive image held in memory and reports it to a HiveVisitor depth first: a key, then its
 * values, then its subkeys. Run checks the base block, ReadBins maps the bins, and ReadKey
 * recurses from the root cell, fetching records through Cell, which does the bounds checks. Damage
 * gives EBADMSG, while a nonzero result from the visitor ends the walk and is returned unchanged.
 * Calls already made are not undone, so a caller that needs all or nothing wraps the walk in a
 * transaction, as LoadHive does.
 */
#include "platform/registry/hive/hive_reader.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/registry/hive/hive_format.h"
#include "platform/registry/hive/hive_text.h"
#include "platform/registry/registry.h"

namespace registry::hive {
namespace {

constexpr int kDamaged = EBADMSG;

// Byte range of a bin within bins_, with end exclusive.
struct Bin {
    uint32_t start;
    uint32_t end;
};

class HiveReader {
  public:
    HiveReader(std::string_view file, HiveVisitor& visitor) : file_(file), visitor_(visitor) {}

    int Run() {
        if (file_.size() < kBaseBlockSize) return kDamaged;
        std::string_view base = file_.substr(0, kBaseBlockSize);
        uint32_t binsSize = BinsSize(base);
        // The size test above keeps this subtraction from wrapping.
        if (binsSize == 0 || binsSize > file_.size() - kBaseBlockSize) return kDamaged;
        minor_ = Get32(base, kMinorVersionField);
        bins_ = file_.substr(kBaseBlockSize, binsSize);
        if (int rc = ReadBins(); rc != 0) return rc;
        // One flag for each 8-byte step, as cells start on multiples of 8: the cell at offset 32
        // has flag 4.
        used_.assign(bins_.size() / kCellAlignment, false);
        std::vector<std::string> path;
        return ReadKey(Get32(base, kRootCellField), path);
    }

  private:
    int ReadBins() {
        uint32_t at = 0;
        while (at < bins_.size()) {
            // Bins must lie back to back and state their own offset. A cut-off header gives size
            // 0, and a valid size is at least 4096, so the loop advances.
            uint32_t size = BinSize(bins_.substr(at, kBinHeaderSize), at, bins_.size() - at);
            if (size == 0) return kDamaged;
            binList_.push_back({at, at + size});
            at += size;
        }
        return binList_.empty() ? kDamaged : 0;
    }

    // The data of the allocated cell at `offset`, at least `minimum` bytes of it; each cell
    // once only.
    std::optional<std::string_view> Cell(uint32_t offset, size_t minimum) {
        if (offset % kCellAlignment != 0 || offset >= bins_.size()) return std::nullopt;
        // Finds the first bin that starts after the offset; the one before it is the only
        // candidate. With bins at 0 and 4096, offset 5000 finds the end and steps back to the
        // second.
        auto bin = std::upper_bound(binList_.begin(), binList_.end(), offset,
                                    [](uint32_t o, const Bin& b) { return o < b.start; });
        if (bin == binList_.begin()) return std::nullopt;
        --bin;
        // The offset must lie past the bin's header and leave room for the smallest cell, so that
        // the size read next stays inside the bin.
        if (offset < bin->start + kBinHeaderSize || bin->end - offset < kCellAlignment) {
            return std::nullopt;
        }
        int32_t size = static_cast<int32_t>(Get32(bins_, offset));
        // Free cells have a positive size. INT32_MIN is refused because its negation does not fit
        // in an int32_t.
        if (size >= 0 || size == INT32_MIN) return std::nullopt;
        uint32_t length = static_cast<uint32_t>(-size);
        // The lower limit comes first so that taking off the cell header cannot wrap. A stored
        // size of -16 gives length 16 and 12 bytes of data.
        if (length < kCellAlignment || length > bin->end - offset ||
            length - kCellHeaderSize < minimum) {
            return std::nullopt;
        }
        // A second reference to a cell counts as damage, which stops loops among keys and lists.
        // Code here must therefore fetch a cell once and keep the view.
        if (used_[offset / kCellAlignment]) return std::nullopt;
        used_[offset / kCellAlignment] = true;
        return bins_.substr(offset + kCellHeaderSize, length - kCellHeaderSize);
    }

    static std::string Name(std::string_view bytes, bool compressed) {
        return compressed ? TextFromLatin1(bytes) : TextFromUtf16(bytes);
    }

    int ReadKey(uint32_t offset, std::vector<std::string>& path) {
        // Bounds the recursion; the path's length is the key's depth, 0 for the root.
        if (path.size() > kMaxKeyDepth) return kDamaged;
        std::optional<std::string_view> nk = Cell(offset, kNkSize);
        if (!nk || nk->substr(0, kSignatureSize) != "nk") return kDamaged;
        uint16_t nameLength = Get16(*nk, kNkNameLength);
        if (nameLength > nk->size() - kNkSize) return kDamaged;
        bool compressed = Get16(*nk, kNkFlags) & kKeyCompressedName;
        // The root is reported with an empty path and its stored name is ignored. Other keys fill
        // the slot their parent added. A backslash is refused because it separates names in a key
        // path.
        if (!path.empty()) {
            std::string name = Name(nk->substr(kNkSize, nameLength), compressed);
            if (name.empty() || name.find('\\') != std::string::npos) return kDamaged;
            path.back() = std::move(name);
        }

        std::string className;
        uint16_t classLength = Get16(*nk, kNkClassLength);
        uint32_t classCell = Get32(*nk, kNkClass);
        if (classLength > 0 && classCell != kNoCell) {
            std::optional<std::string_view> cls = Cell(classCell, classLength);
            if (!cls) return kDamaged;
            className = TextFromUtf16(cls->substr(0, classLength));
        }
        if (int rc = visitor_.Key(path, className); rc != 0) return rc;

        if (int rc = ReadValues(Get32(*nk, kNkValueCount), Get32(*nk, kNkValueList)); rc != 0) {
            return rc;
        }

        std::vector<uint32_t> children;
        uint32_t subkeys = Get32(*nk, kNkSubkeyCount);
        if (subkeys > 0) {
            if (int rc = ReadSubkeyList(Get32(*nk, kNkSubkeyList), true, children); rc != 0) {
                return rc;
            }
        }
        // The node's count must match what the leaves held, also when it is 0.
        if (children.size() != subkeys) return kDamaged;
        // The children share this slot: each overwrites it with its own name, and a child removes
        // its deeper slots before it returns.
        path.emplace_back();
        for (uint32_t child : children) {
            if (int rc = ReadKey(child, path); rc != 0) return rc;
        }
        path.pop_back();
        return 0;
    }

    // "lf" and "lh" leaves hold offset and hint pairs, "li" offsets alone, and an "ri" root
    // offsets of leaves.
    int ReadSubkeyList(uint32_t offset, bool rootAllowed, std::vector<uint32_t>& children) {
        std::optional<std::string_view> list = Cell(offset, kListEntries);
        if (!list) return kDamaged;
        std::string_view kind = list->substr(0, kSignatureSize);
        uint16_t count = Get16(*list, kListCount);
        size_t step = (kind == "lf" || kind == "lh") ? kHashEntrySize : kOffsetEntrySize;
        if (kind != "lf" && kind != "lh" && kind != "li" && kind != "ri") return kDamaged;
        if (count > (list->size() - kListEntries) / step) return kDamaged;
        for (uint16_t i = 0; i < count; ++i) {
            // The offset comes first in both entry forms, so hashes are skipped: an "lf" list has
            // its offsets at 4, 12, 20.
            uint32_t entry = Get32(*list, kListEntries + i * step);
            if (kind != "ri") {
                children.push_back(entry);
            } else if (!rootAllowed) {
                return kDamaged;
            } else if (int rc = ReadSubkeyList(entry, false, children); rc != 0) {
                return rc;
            }
        }
        return 0;
    }

    int ReadValues(uint32_t count, uint32_t offset) {
        if (count == 0) return 0;
        std::optional<std::string_view> list = Cell(offset, 0);
        // Dividing the cell's size avoids the overflow that multiplying a large count could cause.
        if (!list || count > list->size() / kOffsetEntrySize) return kDamaged;
        for (uint32_t i = 0; i < count; ++i) {
            std::optional<std::string_view> vk = Cell(Get32(*list, i * kOffsetEntrySize), kVkSize);
            if (!vk || vk->substr(0, kSignatureSize) != "vk") return kDamaged;
            uint16_t nameLength = Get16(*vk, kVkNameLength);
            if (nameLength > vk->size() - kVkSize) return kDamaged;
            bool compressed = Get16(*vk, kVkFlags) & kValueCompressedName;
            std::string name = Name(vk->substr(kVkSize, nameLength), compressed);
            uint32_t type = Get32(*vk, kVkType);
            std::string data;
            if (int rc = ReadData(*vk, data); rc != 0) return rc;
            if (IsStringType(type)) data = StringDataFromUtf16(data);
            if (int rc = visitor_.Value(name, type, data); rc != 0) return rc;
        }
        return 0;
    }

    int ReadData(std::string_view vk, std::string& data) {
        uint32_t size = Get32(vk, kVkDataSize);
        uint32_t field = Get32(vk, kVkData);
        if (size & kDataInline) {
            // The field itself holds the bytes here, not an offset: a size of 0x80000004 means
            // four bytes in place.
            size &= ~kDataInline;
            if (size > kInlineDataSize) return kDamaged;
            data = vk.substr(kVkData, size);
            return 0;
        }
        if (size == 0) return 0;
        std::optional<std::string_view> cell = Cell(field, 0);
        if (!cell) return kDamaged;
        // Data is read from a single cell unless it is long, the version allows segments and the
        // cell bears the "db" signature.
        if (size <= kSegmentSize || minor_ < kFirstSegmentedMinor || cell->size() < kDbSize ||
            cell->substr(0, kSignatureSize) != "db") {
            if (cell->size() < size) return kDamaged;
            data = cell->substr(0, size);
            return 0;
        }
        uint16_t segments = Get16(*cell, kDbSegmentCount);
        std::optional<std::string_view> list =
            Cell(Get32(*cell, kDbSegmentList), segments * size_t{kOffsetEntrySize});
        if (!list) return kDamaged;
        // The reservation is capped by what the segments can hold: a claimed size of 1,000,000
        // with 2 segments reserves 32,688 bytes.
        data.reserve(std::min<size_t>(size, segments * size_t{kSegmentSize}));
        for (uint16_t i = 0; i < segments && data.size() < size; ++i) {
            // Segments are full except the last: 40,000 bytes take 16,344, 16,344 and 7,312.
            uint32_t want =
                std::min<uint32_t>(kSegmentSize, size - static_cast<uint32_t>(data.size()));
            std::optional<std::string_view> segment =
                Cell(Get32(*list, i * kOffsetEntrySize), want);
            if (!segment) return kDamaged;
            data += segment->substr(0, want);
        }
        // Too few segments leave the data short, which is damage; surplus ones are not read.
        return data.size() == size ? 0 : kDamaged;
    }

    // A view of the caller's bytes, which must outlive the reader.
    std::string_view file_;
    HiveVisitor& visitor_;
    std::string_view bins_;
    std::vector<Bin> binList_;
    std::vector<bool> used_;
    uint32_t minor_ = 0;
};

}  // namespace

// Returns 0 for a header that fails a check. The size is returned as stored, so callers must
// compare it with the bytes they have.
uint32_t BinsSize(std::string_view baseBlock) {
    if (baseBlock.size() < kBaseBlockSize || !baseBlock.starts_with(kBaseSignature)) return 0;
    if (Get32(baseBlock, kChecksumOffset) != BaseBlockChecksum(baseBlock)) return 0;
    if (Get32(baseBlock, kMajorVersionField) != kMajorVersion) return 0;
    return Get32(baseBlock, kBinsSizeField);
}

// Returns 0 for an invalid header; room is the number of bytes left from the start of this bin.
uint32_t BinSize(std::string_view header, uint32_t offset, uint32_t room) {
    if (header.size() < kBinHeaderSize || !header.starts_with(kBinSignature)) return 0;
    uint32_t size = Get32(header, kBinSizeField);
    if (Get32(header, kBinOffsetField) != offset || size < kBinAlignment ||
        size % kBinAlignment != 0 || size > room) {
        return 0;
    }
    return size;
}

int ReadHive(std::string_view file, HiveVisitor& visitor) {
    return HiveReader(file, visitor).Run();
}

}  // namespace registry::hive
