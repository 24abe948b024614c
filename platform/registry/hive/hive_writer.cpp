// Writes a key tree as a regf hive: a base block, then hive bins of cells. Cells are laid out
// as the tree is walked; each key's node is patched once its values and subkeys are written.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/registry/backend.h"
#include "platform/registry/hive/hive.h"
#include "platform/registry/hive/hive_format.h"
#include "platform/registry/hive/hive_text.h"

namespace registry {
namespace {

using namespace hive;

// Administrators own the keys; Administrators and SYSTEM have full access, Everyone reads.
std::string SecurityDescriptor() {
    const unsigned char kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0};
    const unsigned char kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    const unsigned char kEveryone[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    auto sid = [](const unsigned char* bytes, size_t size) {
        return std::string(reinterpret_cast<const char*>(bytes), size);
    };
    auto ace = [](uint32_t mask, const std::string& sid) {
        std::string entry(kAceHeaderSize, '\0');
        entry[kAceType] = static_cast<char>(kAceAccessAllowed);
        entry[kAceFlags] = static_cast<char>(kAceInheritedBySubkeys);
        // The entry's size covers its header and the SID, since a reader steps from one entry to
        // the next by it.
        Put16(entry, kAceSize, static_cast<uint16_t>(kAceHeaderSize + sid.size()));
        Put32(entry, kAceMask, mask);
        return entry + sid;
    };
    constexpr uint32_t kKeyAllAccess = 0xf003f;
    constexpr uint32_t kKeyRead = 0x20019;
    std::string aces = ace(kKeyAllAccess, sid(kAdministrators, sizeof kAdministrators)) +
                       ace(kKeyAllAccess, sid(kSystem, sizeof kSystem)) +
                       ace(kKeyRead, sid(kEveryone, sizeof kEveryone));
    std::string acl(kAclHeaderSize, '\0');
    acl[0] = static_cast<char>(kAclRevision);
    Put16(acl, kAclSize, static_cast<uint16_t>(kAclHeaderSize + aces.size()));
    // Must match the number of entries joined in `aces` above.
    Put16(acl, kAclCount, 3);
    acl += aces;
    std::string owner = sid(kAdministrators, sizeof kAdministrators);
    std::string group = sid(kSystem, sizeof kSystem);
    std::string sd(kSdHeaderSize, '\0');
    sd[0] = static_cast<char>(kSdRevision);
    Put16(sd, kSdControl, kSdSelfRelativeWithDacl);
    // Offsets count from the start of the descriptor and follow the order in which the parts are
    // joined at the end: the owner right after the header, the group 16 bytes later, the list 12
    // bytes after that. Reordering the parts means changing these too.
    Put32(sd, kSdOwner, kSdHeaderSize);
    Put32(sd, kSdGroup, static_cast<uint32_t>(kSdHeaderSize + owner.size()));
    Put32(sd, kSdDacl, static_cast<uint32_t>(kSdHeaderSize + owner.size() + group.size()));
    return sd + owner + group + acl;
}

// Builds one hive in a growing buffer and is good for a single Write, which moves the buffer out.
// Cells are known by their offset into the bins and not by pointer, because opening a bin may move
// the buffer. New bins are zero-filled, so a field that is not set reads as 0.
class HiveWriter {
  public:
    // The first bin is opened here so that Allocate has a current bin from the start.
    HiveWriter() : now_(FileTimeNow()) { NewBin(kBinAlignment); }

    // The base block and the bins of the tree of `key`.
    int Write(const Key& key, std::string& baseBlock, std::string& bins) {
        // Written before any key, because every key node stores this cell's offset.
        security_ = WriteSecurity();
        uint32_t root = 0;
        std::string_view name = key.path();
        // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        name = name.substr(name.rfind('\\') + 1);
        KeyInfo info;
        // Subkeys get their class from their parent's listing; the root has no such listing and is
        // asked directly.
        if (int rc = QueryKeyInfo(key, info); rc != 0) return rc;
        if (int rc = WriteKey(key, name, info.className, kNoCell, 0, root); rc != 0) return rc;
        // All keys share the one security cell, and their number is known only after the walk.
        Put32At(security_, kSkReferences, keys_);
        CloseBin();
        // Cell offsets are 32 bits wide, and Windows takes them as signed.
        if (bins_.size() > INT32_MAX) return EFBIG;
        // Has to come after CloseBin and before the move below, as it records the size of `bins_`.
        baseBlock = BaseBlock(root);
        bins = std::move(bins_);
        return 0;
    }

  private:
    // What a parent keeps of a written subkey: the name, for sorting and hashing, and the offset
    // of its node.
    struct Child {
        std::u16string name;
        uint32_t offset;
    };

    // A new allocated cell of `size` data bytes; returns its offset.
    uint32_t Allocate(size_t size) {
        // Rounds up to the alignment with the header included: with a 4-byte header and alignment
        // 8, 10 data bytes take (10 + 4 + 7) & ~7 = 16.
        uint32_t cell = static_cast<uint32_t>((size + kCellHeaderSize + kCellAlignment - 1) &
                                              ~size_t{kCellAlignment - 1});
        if (binUsed_ + cell > binSize_) {
            CloseBin();
            // A cell never spans two bins, so a large one gets a bin of its own size, rounded up.
            // With a 32-byte bin header and 4096-byte units, a 5000-byte cell needs 5032 bytes and
            // gets 8192.
            NewBin((cell + kBinHeaderSize + kBinAlignment - 1) / kBinAlignment * kBinAlignment);
        }
        uint32_t offset = binStart_ + binUsed_;
        // A negative size marks the cell as in use: 16 is stored as fffffff0. CloseBin stores a
        // positive size for free space.
        Put32(bins_, offset, static_cast<uint32_t>(-static_cast<int32_t>(cell)));
        binUsed_ += cell;
        return offset;
    }

    // Bytes and fields of the cell at `cell`, `at` bytes into its data.
    void Put(uint32_t cell, uint32_t at, std::string_view bytes) {
        // Nothing is checked here; the caller must have allocated room for `at` plus the bytes.
        std::copy(bytes.begin(), bytes.end(), bins_.begin() + cell + kCellHeaderSize + at);
    }
    void Put16At(uint32_t cell, uint32_t at, uint16_t v) {
        Put16(bins_, cell + kCellHeaderSize + at, v);
    }
    void Put32At(uint32_t cell, uint32_t at, uint32_t v) {
        Put32(bins_, cell + kCellHeaderSize + at, v);
    }
    void Put64At(uint32_t cell, uint32_t at, uint64_t v) {
        Put64(bins_, cell + kCellHeaderSize + at, v);
    }

    void NewBin(uint32_t size) {
        // Offsets count from the first bin, without the base block that precedes it in the file.
        binStart_ = static_cast<uint32_t>(bins_.size());
        binSize_ = size;
        binUsed_ = kBinHeaderSize;
        bins_.resize(bins_.size() + size, '\0');
        bins_.replace(binStart_, kBinSignature.size(), kBinSignature);
        Put32(bins_, binStart_ + kBinOffsetField, binStart_);
        Put32(bins_, binStart_ + kBinSizeField, size);
        Put64(bins_, binStart_ + kBinTimeField, now_);
    }

    // The rest of the bin becomes one free cell.
    void CloseBin() {
        // A bin filled exactly has no room for another cell header, so nothing is written then.
        if (binUsed_ < binSize_) Put32(bins_, binStart_ + binUsed_, binSize_ - binUsed_);
        // Marks the bin as full, so the next Allocate opens a new one and closing twice changes
        // nothing.
        binUsed_ = binSize_;
    }

    uint32_t WriteSecurity() {
        std::string sd = SecurityDescriptor();
        uint32_t cell = Allocate(kSkSize + sd.size());
        Put(cell, 0, "sk");
        // Security cells form a ring; as the only one, this cell is its own next and previous.
        Put32At(cell, kSkNext, cell);
        Put32At(cell, kSkPrevious, cell);
        Put32At(cell, kSkDescriptorSize, static_cast<uint32_t>(sd.size()));
        Put(cell, kSkSize, sd);
        return cell;
    }

    uint32_t WriteBytes(std::string_view bytes) {
        uint32_t cell = Allocate(bytes.size());
        Put(cell, 0, bytes);
        return cell;
    }

    // The data field of a value: inline up to 4 bytes, one cell up to a segment, else a
    // big-data record.
    uint32_t WriteData(std::string_view data, uint32_t& size) {
        size = static_cast<uint32_t>(data.size());
        if (data.size() <= kInlineDataSize) {
            // The flag shares the field with the length and tells a reader that the data field
            // holds the bytes themselves, not an offset. Empty data takes this path too, with
            // length 0 and no cell.
            size |= kDataInline;
            std::string field(kInlineDataSize, '\0');
            std::copy(data.begin(), data.end(), field.begin());
            // Reading the padded bytes as a number lets the caller store them with Put32At, which
            // puts them back in the same order.
            return Get32(field, 0);
        }
        if (data.size() <= kSegmentSize) return WriteBytes(data);
        // Every segment fills a whole cell, the last one too, as Windows writes them.
        std::vector<uint32_t> segments;
        for (size_t at = 0; at < data.size(); at += kSegmentSize) {
            uint32_t segment = Allocate(kSegmentSize);
            // The last piece may be shorter; the zeros after it are not data, since the value's
            // size gives the true length.
            Put(segment, 0, data.substr(at, kSegmentSize));
            segments.push_back(segment);
        }
        uint32_t list = OffsetList(segments);
        uint32_t record = Allocate(kDbSize);
        Put(record, 0, "db");
        Put16At(record, kDbSegmentCount, static_cast<uint16_t>(segments.size()));
        Put32At(record, kDbSegmentList, list);
        return record;
    }

    // Used for the segments of big data and for a key's values; entries keep the order given.
    uint32_t OffsetList(const std::vector<uint32_t>& offsets) {
        uint32_t cell = Allocate(offsets.size() * kOffsetEntrySize);
        for (size_t i = 0; i < offsets.size(); ++i) Put32At(cell, i * kOffsetEntrySize, offsets[i]);
        return cell;
    }

    uint32_t WriteValue(const Value& value, const HiveName& name, uint32_t& dataSize) {
        // Declared outside the condition because `data` below is only a view and needs it alive
        // until the data is written.
        std::string converted;
        if (IsStringType(value.type)) converted = StringDataToUtf16(value.data);
        std::string_view data = IsStringType(value.type) ? converted : value.data;
        uint32_t size = 0;
        // The data goes first because the value cell stores where it ended up.
        uint32_t field = WriteData(data, size);
        // The plain length, without the inline flag that `size` may carry, for the key's
        // longest-data field.
        dataSize = static_cast<uint32_t>(data.size());
        uint32_t cell = Allocate(kVkSize + name.bytes.size());
        Put(cell, 0, "vk");
        Put16At(cell, kVkNameLength, static_cast<uint16_t>(name.bytes.size()));
        Put32At(cell, kVkDataSize, size);
        Put32At(cell, kVkData, field);
        Put32At(cell, kVkType, value.type);
        Put16At(cell, kVkFlags, name.compressed ? kValueCompressedName : 0);
        Put(cell, kVkSize, name.bytes);
        return cell;
    }

    // An "lh" list of the children in Windows order, split into an "ri" of leaves when long.
    uint32_t WriteSubkeyList(std::vector<Child>& children) {
        // Lookups rely on this order, so it must use the same folding as the hashes. It holds
        // across leaves as well, since they are cut from the sorted whole. The caller's vector is
        // reordered.
        std::sort(children.begin(), children.end(),
                  [](const Child& a, const Child& b) { return NameBefore(a.name, b.name); });
        std::vector<uint32_t> leaves;
        for (size_t first = 0; first < children.size(); first += kMaxLeafEntries) {
            size_t count = std::min<size_t>(kMaxLeafEntries, children.size() - first);
            uint32_t leaf = Allocate(kListEntries + count * kHashEntrySize);
            Put(leaf, 0, "lh");
            Put16At(leaf, kListCount, static_cast<uint16_t>(count));
            for (size_t i = 0; i < count; ++i) {
                uint32_t entry = kListEntries + i * kHashEntrySize;
                Put32At(leaf, entry, children[first + i].offset);
                Put32At(leaf, entry + kHashEntryHash, NameHash(children[first + i].name));
            }
            leaves.push_back(leaf);
        }
        // A single leaf is referred to directly. The caller passes at least one child; an empty
        // list would end up as an "ri" without leaves.
        if (leaves.size() == 1) return leaves[0];
        uint32_t root = Allocate(kListEntries + leaves.size() * kOffsetEntrySize);
        Put(root, 0, "ri");
        Put16At(root, kListCount, static_cast<uint16_t>(leaves.size()));
        for (size_t i = 0; i < leaves.size(); ++i) {
            Put32At(root, kListEntries + i * kOffsetEntrySize, leaves[i]);
        }
        return root;
    }

    // Writes a key and, by recursion, everything below it. The node is allocated first so that
    // subkeys can name it as their parent; its lists are filled in afterwards, when their offsets
    // exist. On an error the cells written so far stay in the buffer and the whole hive is given
    // up.
    int WriteKey(const Key& key, std::string_view name, std::string_view className, uint32_t parent,
                 int depth, uint32_t& offset) {
        // The root is at depth 0, so kMaxKeyDepth levels below it still pass.
        if (depth > static_cast<int>(kMaxKeyDepth)) return ELOOP;
        HiveName hiveName = EncodeName(name);
        std::string wideClass = TextToUtf16(className);
        // Both lengths are stored in 16-bit fields as byte counts, so a UTF-16LE name may have at
        // most 32767 code units and a Latin-1 one 65535.
        if (hiveName.bytes.size() > 0xffff || wideClass.size() > 0xffff) return ENAMETOOLONG;
        ++keys_;
        offset = Allocate(kNkSize + hiveName.bytes.size());
        Put(offset, 0, "nk");
        uint16_t flags = hiveName.compressed ? kKeyCompressedName : 0;
        // Only the top key is written with kNoCell as its parent, whatever its place in the store.
        if (parent == kNoCell) flags |= kKeyHiveEntry | kKeyNoDelete;
        Put16At(offset, kNkFlags, flags);
        Put64At(offset, kNkTime, now_);
        Put32At(offset, kNkParent, parent == kNoCell ? 0 : parent);
        // Absent lists need this mark explicitly: the zero left by allocation would read as an
        // offset.
        Put32At(offset, kNkSubkeyList, kNoCell);
        Put32At(offset, kNkVolatileSubkeyList, kNoCell);
        Put32At(offset, kNkValueList, kNoCell);
        Put32At(offset, kNkSecurity, security_);
        Put32At(offset, kNkClass, kNoCell);
        Put16At(offset, kNkNameLength, static_cast<uint16_t>(hiveName.bytes.size()));
        Put(offset, kNkSize, hiveName.bytes);
        if (!wideClass.empty()) {
            Put32At(offset, kNkClass, WriteBytes(wideClass));
            Put16At(offset, kNkClassLength, static_cast<uint16_t>(wideClass.size()));
        }

        std::vector<Value> values;
        if (int rc = ListValues(key, values); rc != 0) return rc;
        std::vector<uint32_t> valueCells;
        uint32_t longestValueName = 0;
        uint32_t longestData = 0;
        for (const Value& value : values) {
            HiveName valueName = EncodeName(value.name);
            if (valueName.bytes.size() > 0xffff) return ENAMETOOLONG;
            uint32_t dataSize = 0;
            valueCells.push_back(WriteValue(value, valueName, dataSize));
            // Counted in UTF-16 bytes even when the name is stored as Latin-1, so "Run" counts as
            // 6.
            longestValueName = std::max(longestValueName, uint32_t(valueName.units.size() * 2));
            longestData = std::max(longestData, dataSize);
        }
        // A key without values keeps count 0 and the no-cell mark, and no empty list is allocated.
        if (!valueCells.empty()) {
            uint32_t list = OffsetList(valueCells);
            Put32At(offset, kNkValueCount, static_cast<uint32_t>(valueCells.size()));
            Put32At(offset, kNkValueList, list);
        }

        std::vector<Subkey> subkeys;
        if (int rc = ListSubkeys(key, subkeys); rc != 0) return rc;
        std::vector<Child> children;
        uint32_t longestName = 0;
        uint32_t longestClass = 0;
        for (const Subkey& subkey : subkeys) {
            Key child;
            if (int rc = OpenKey(key, subkey.name, child); rc != 0) return rc;
            uint32_t childOffset = 0;
            // `offset` is already set, so the child can record its parent; `childOffset` is filled
            // before the child's own subtree is written.
            int rc = WriteKey(child, subkey.name, subkey.className, offset, depth + 1, childOffset);
            if (rc != 0) return rc;
            std::u16string units = TextToUnits(subkey.name);
            longestName = std::max(longestName, uint32_t(units.size() * 2));
            longestClass =
                std::max(longestClass, uint32_t(TextToUnits(subkey.className).size() * 2));
            // `units` is moved away here, so its length has to be taken before.
            children.push_back({std::move(units), childOffset});
        }
        if (!children.empty()) {
            uint32_t list = WriteSubkeyList(children);
            Put32At(offset, kNkSubkeyCount, static_cast<uint32_t>(children.size()));
            Put32At(offset, kNkSubkeyList, list);
        }
        // Sizes in bytes for the direct subkeys and values only; they stay 0 when there are none.
        Put32At(offset, kNkLongestSubkeyName, longestName);
        Put32At(offset, kNkLongestClass, longestClass);
        Put32At(offset, kNkLongestValueName, longestValueName);
        Put32At(offset, kNkLongestValueData, longestData);
        return 0;
    }

    std::string BaseBlock(uint32_t root) {
        std::string block(kBaseBlockSize, '\0');
        block.replace(0, kBaseSignature.size(), kBaseSignature);
        // Equal sequence numbers say that the last write of the hive was completed.
        Put32(block, kPrimarySequenceField, 1);
        Put32(block, kSecondarySequenceField, 1);
        Put64(block, kBaseTimeField, now_);
        Put32(block, kMajorVersionField, kMajorVersion);
        Put32(block, kMinorVersionField, kMinorVersionWritten);
        Put32(block, kFileTypeField, 0);
        Put32(block, kFileFormatField, 1);
        Put32(block, kRootCellField, root);
        Put32(block, kBinsSizeField, static_cast<uint32_t>(bins_.size()));
        Put32(block, kClusteringField, 1);
        // Comes last because the checksum covers the fields set above.
        Put32(block, kChecksumOffset, BaseBlockChecksum(block));
        return block;
    }

    // Taken once, so that all keys, the bins and the base block carry the same time.
    uint64_t now_;
    std::string bins_;
    // The current bin: where it starts in `bins_`, its full size, and how much of it is taken, its
    // header included.
    uint32_t binStart_ = 0;
    uint32_t binSize_ = 0;
    uint32_t binUsed_ = 0;
    uint32_t security_ = 0;
    uint32_t keys_ = 0;
};

int WriteAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        // A write may take only part of the bytes; the next one continues after them. An
        // interrupted call is simply repeated.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int WriteNewFile(const std::string& file, std::string_view baseBlock, std::string_view bins) {
    // O_EXCL makes an existing file an error and leaves it untouched.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int rc = WriteAll(fd, baseBlock);
    if (rc == 0) rc = WriteAll(fd, bins);
    // Some file systems report a failed write only on close, so its result counts, but an earlier
    // error is kept.
    if (close(fd) != 0 && rc == 0) rc = errno;
    // Only this save made the file, so only its own leftover is removed.
    if (rc != 0) unlink(file.c_str());
    return rc;
}

}  // namespace

int SaveHive(const Key& key, const std::string& file) {
    if (!key.IsOpen()) return EBADF;
    // Such a backend does the whole save itself, from the split key path, and its result is
    // returned as it is.
    if (key.backend()->KeepsHiveFilesElsewhere()) {
        return key.backend()->SaveHiveFile(SplitKeyPath(key.path()), file);
    }
    std::string baseBlock;
    std::string bins;
    {
        // One state of the store throughout; without one (no store yet) the calls still work.
        Transaction snapshot(key, Access::Read);
        // The tree is built entirely in memory, so a key that cannot be read or a hive too large
        // fails before a file is created. The scope ends the transaction before the slower file
        // writes begin.
        if (int rc = HiveWriter().Write(key, baseBlock, bins); rc != 0) return rc;
    }
    return WriteNewFile(file, baseBlock, bins);
}

}  // namespace registry
