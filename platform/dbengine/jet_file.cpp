#include "platform/dbengine/jet_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace dbengine::jet {
namespace {

constexpr size_t kHeaderSize = 0x15;
constexpr size_t kVersionOffset = 0x14;
constexpr unsigned kLastKnownVersion = 0x06;  // Access 2019
constexpr size_t kCatalogPage = 2;            // MSysObjects' table definition
constexpr size_t kBlockBytes = 256 * 1024;

// Page types, from the first byte of a page.
constexpr unsigned char kDataPage = 0x01;
constexpr unsigned char kTableDefinitionPage = 0x02;
constexpr unsigned char kIndexNodePage = 0x03;
constexpr unsigned char kIndexLeafPage = 0x04;
constexpr unsigned char kUsageMapPage = 0x05;

// Usage map kinds, from the first byte of the map's row.
constexpr unsigned char kInlineMap = 0x00;     // a first page number, then a bitmap
constexpr unsigned char kReferenceMap = 0x01;  // page numbers of bitmap pages
constexpr size_t kInlineMapHeader = 5;

// Flags in the high bits of a row's offset.
constexpr unsigned kDeletedRow = 0x8000;
constexpr unsigned kLookupRow = 0x4000;  // the row holds the page and row it moved to
constexpr unsigned kOffsetMask = 0x1fff;

// Column types and flags, from a column's entry in a table definition.
constexpr unsigned char kBooleanColumn = 0x01;  // its value is its bit in the null mask
constexpr unsigned char kOleColumn = 0x0b;
constexpr unsigned char kMemoColumn = 0x0c;
constexpr unsigned char kFixedColumn = 0x01;
// Access allows 255; the library takes a row apart into room for 256 values.
constexpr size_t kMostColumns = 256;

// The bytes the library reads of a fixed-length value of a type, whatever its column says.
size_t FixedSize(unsigned char type) {
    switch (type) {
        case 0x02:  // byte
            return 1;
        case 0x03:  // integer
            return 2;
        case 0x04:  // long integer
        case 0x06:  // single
        case 0x12:  // complex (the number of the row that holds the values)
            return 4;
        case 0x05:  // currency
        case 0x07:  // double
        case 0x08:  // date and time
            return 8;
        case 0x0f:  // GUID
            return 16;
        case 0x10:  // decimal
            return 17;
        default:
            return 0;
    }
}

// A long value's head in a row: a length (the top bits are flags), then where it lies.
constexpr size_t kLongValueHead = 12;
constexpr uint32_t kLongValueLength = 0x3fffffff;
constexpr unsigned char kLongValueInRow = 0x80;
constexpr unsigned char kLongValueOnePage = 0x40;
constexpr unsigned char kLongValueKinds = 0xc0;

// Where the layouts of the two page sizes differ.
struct Layout {
    size_t pageSize;
    size_t rowCountOffset;  // on data pages; the row offsets follow
    // In a table definition: the count of columns, then of indexes and real indexes.
    size_t columnCountOffset;
    size_t realIndexCountOffset;
    size_t usageMapsOffset;   // pointers to the used and the free pages' maps
    size_t realIndexesStart;  // a row count for each real index, then the columns
    size_t realIndexCountSize;
    size_t columnSize;
    size_t nameLengthSize;  // before each column name
    size_t realIndexSize;   // the real indexes follow the names
    size_t indexFirstPageOffset;
    size_t maxColumnsOffset;       // in a table definition, then the count of variable ones
    size_t variableColumnsOffset;  //
    // In a column's entry: its number in the row, its place among the variable ones, its
    // flags, its offset among the fixed ones and its length.
    size_t columnNumberOffset;
    size_t columnVariableOffset;
    size_t columnFlagsOffset;
    size_t columnFixedOffset;
    size_t columnLengthOffset;
    size_t rowNumberSize;  // the column counts and offsets inside a row
};
constexpr Layout kJet3{2048, 8,    0x19, 0x1f, 0x23, 0x2b, 8,  18, 1, 39,
                       34,   0x15, 0x17, 1,    3,    13,   14, 16, 1};
constexpr Layout kJet4{4096, 12,   0x2d, 0x33, 0x37, 0x3f, 12, 25, 2, 52,
                       38,   0x29, 0x2b, 5,    7,    15,   21, 23, 2};

constexpr size_t kNextPageOffset = 4;  // of a table definition page; 0 ends the chain
                                       // (of a data page: its table's definition)
constexpr uint32_t kNoOwner = UINT32_MAX;
constexpr uint32_t kLongValuePage = 0x4c41564c;  // "LVAL" where a data page names its table
constexpr size_t kContinuationStart = 8;

unsigned Get16(const unsigned char* p) {
    return p[0] | (p[1] << 8u);
}

uint32_t Get32(const unsigned char* p) {
    return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<uint32_t>(p[3]) << 24u);
}

std::string Where(size_t page, const char* what) {
    return "page " + std::to_string(page) + ": " + what;
}

// The row table of a data page lies after its header, and every row inside the page.
std::string DataPageFault(const unsigned char* page, size_t number, const Layout& layout) {
    const size_t rows = Get16(page + layout.rowCountOffset);
    const size_t tableEnd = layout.rowCountOffset + 2 + 2 * rows;
    if (tableEnd > layout.pageSize) return Where(number, "more rows than the page holds");
    for (size_t i = 0; i < rows; ++i) {
        const unsigned entry = Get16(page + layout.rowCountOffset + 2 + 2 * i);
        if (entry & kDeletedRow) continue;  // its offset means nothing
        const size_t start = entry & kOffsetMask;
        if (start < tableEnd || start >= layout.pageSize) {
            return Where(number, "a row begins outside the page");
        }
    }
    return "";
}

// A table definition continues on the pages its next-page numbers name, all of them table
// definition pages that no other page leads to, without coming back to where it began.
class DefinitionChains {
  public:
    DefinitionChains(size_t pages, const Layout& layout, const ByteReader& read)
        : layout_(layout), read_(read), owner_(pages, kNone), led_(pages, false) {}

    bool Walked(size_t page) const { return owner_[page] != kNone; }
    // Once every page is walked: whether a definition begins on `page`.
    bool Begins(size_t page) const { return owner_[page] != kNone && !led_[page]; }

    std::string Walk(size_t first) {
        owner_[first] = first;
        unsigned char head[8];
        size_t number = first;
        for (;;) {
            if (!read_(number * layout_.pageSize, sizeof head, head)) {
                return Where(first, "a table definition cannot be read");
            }
            const size_t next = Get32(head + kNextPageOffset);
            if (next == 0) return "";
            if (next >= owner_.size()) {
                return Where(first, "a table definition continues past the end");
            }
            if (owner_[next] == first) return Where(first, "a table definition runs in a circle");
            if (led_[next]) return Where(next, "two table definitions continue on this page");
            led_[next] = true;
            if (!read_(next * layout_.pageSize, 1, head) || head[0] != kTableDefinitionPage) {
                return Where(first, "a table definition continues on a page of another kind");
            }
            if (owner_[next] != kNone) return "";  // walked already, from its own start
            owner_[next] = first;
            number = next;
        }
    }

  private:
    static constexpr size_t kNone = SIZE_MAX;
    const Layout& layout_;
    const ByteReader& read_;
    std::vector<size_t> owner_;  // the first page of the walk that reached a page
    std::vector<bool> led_;      // some page continues on this one
};

// The usage maps and index roots a table definition points to, and the rows on the pages of
// its map, checked before the library follows them: it takes their rows, page numbers and
// offsets as they stand.
class DefinitionPointers {
  public:
    DefinitionPointers(size_t pages, const Layout& layout, const ByteReader& read,
                       const std::vector<uint32_t>& owners)
        : pages_(pages),
          layout_(layout),
          read_(read),
          owners_(owners),
          page_(layout.pageSize),
          moved_(layout.pageSize) {}

    std::string Check(size_t first) {
        if (!Gather(first)) return Where(first, "a table definition cannot be read");
        const Layout& l = layout_;
        for (size_t map = 0; map < 2; ++map) {
            const std::string fault = MapFault(Get32(&definition_[l.usageMapsOffset + 4 * map]));
            if (!fault.empty()) return Where(first, fault.c_str());
        }
        const size_t columns = Get16(&definition_[l.columnCountOffset]);
        const size_t realIndexes = Get32(&definition_[l.realIndexCountOffset]);
        if (columns > kMostColumns) return Where(first, "more columns than a table may have");
        if (realIndexes > definition_.size()) return Where(first, "more indexes than it holds");
        size_t at =
            l.realIndexesStart + realIndexes * l.realIndexCountSize + columns * l.columnSize;
        const char* const cut = "a table definition ends inside its columns or indexes";
        for (size_t column = 0; column < columns; ++column) {
            if (at > definition_.size() || definition_.size() - at < l.nameLengthSize) {
                return Where(first, cut);
            }
            const size_t length = l.nameLengthSize == 1 ? definition_[at] : Get16(&definition_[at]);
            at += l.nameLengthSize + length;
        }
        if (at > definition_.size() || (definition_.size() - at) / l.realIndexSize < realIndexes) {
            return Where(first, cut);
        }
        for (size_t index = 0; index < realIndexes; ++index, at += l.realIndexSize) {
            const size_t root = Get32(&definition_[at + l.indexFirstPageOffset]);
            if (root >= pages_ || !ReadPage(root)) {
                return Where(first, "an index lies outside the file");
            }
            if (page_[0] != kIndexNodePage && page_[0] != kIndexLeafPage) {
                return Where(first, "an index begins on a page of another kind");
            }
        }
        if (!ReadColumns(first, columns)) {
            return Where(first, "a column's number is past its table's count of columns");
        }
        return RowsFault(first, Get32(&definition_[l.usageMapsOffset]));
    }

  private:
    struct Column {
        unsigned char type;
        unsigned char flags;
        size_t number;    // in the row, deleted columns counted
        size_t variable;  // its place among the row's variable-length offsets
        size_t fixed;     // its offset among the fixed-length values
        size_t length;
    };

    bool ReadPage(size_t number) { return ReadPage(number, page_); }
    bool ReadPage(size_t number, std::vector<unsigned char>& into) {
        return number < pages_ && read_(number * layout_.pageSize, layout_.pageSize, into.data());
    }

    // Pages through a block of them read at once: the pages of rows come in order, those of
    // long values close together, and one call for each page costs more than the checks.
    struct Block {
        size_t pages;  // at most
        size_t first = 0;
        size_t count = 0;
        std::vector<unsigned char> bytes{};
    };
    // Null when the page cannot be read.
    const unsigned char* PageThrough(Block& block, size_t number) {
        const size_t size = layout_.pageSize;
        if (number >= pages_) return nullptr;
        if (number < block.first || number >= block.first + block.count) {
            block.first = number - number % block.pages;
            block.count = std::min(block.pages, pages_ - block.first);
            block.bytes.resize(block.pages * size);
            if (!read_(block.first * size, block.count * size, block.bytes.data())) {
                block.count = 0;
                return nullptr;
            }
        }
        return &block.bytes[(number - block.first) * size];
    }

    // Where a row of a data page lies; false when it has no bytes.
    bool RowBounds(const unsigned char* page, size_t row, size_t& start, size_t& end) const {
        const size_t table = layout_.rowCountOffset + 2;
        const size_t rows = Get16(&page[layout_.rowCountOffset]);
        start = Get16(&page[table + 2 * row]) & kOffsetMask;
        end = row == 0 ? layout_.pageSize : Get16(&page[table + 2 * (row - 1)]) & kOffsetMask;
        return start >= table + 2 * rows && start < end && end <= layout_.pageSize;
    }

    // False when a column's number lies past the columns a row of the table may have: the
    // library finds a row's values by those numbers.
    bool ReadColumns(size_t first, size_t count) {
        const Layout& l = layout_;
        const size_t realIndexes = Get32(&definition_[l.realIndexCountOffset]);
        maxColumns_ = Get16(&definition_[l.maxColumnsOffset]);
        variableColumns_ = Get16(&definition_[l.variableColumnsOffset]);
        columns_.clear();
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* entry =
                &definition_[l.realIndexesStart + realIndexes * l.realIndexCountSize +
                             i * l.columnSize];
            columns_.push_back(
                Column{entry[0], entry[l.columnFlagsOffset], Get16(entry + l.columnNumberOffset),
                       Get16(entry + l.columnVariableOffset), Get16(entry + l.columnFixedOffset),
                       Get16(entry + l.columnLengthOffset)});
            if (columns_.back().number >= maxColumns_) return false;
        }
        // What each row is checked for: where its fixed-length values end, at the size the
        // library reads for each type, and which variable-length values are long ones.
        fixedEnd_ = 0;
        longValues_.clear();
        for (const Column& column : columns_) {
            if (column.flags & kFixedColumn) {
                if (column.type == kBooleanColumn) continue;
                const size_t end = layout_.rowNumberSize + column.fixed +
                                   std::max(column.length, FixedSize(column.type));
                fixedEnd_ = std::max(fixedEnd_, end);
            } else if (column.type == kMemoColumn || column.type == kOleColumn) {
                longValues_.push_back(column.variable);
            }
        }
        table_ = first;
        return true;
    }

    // The pages the table's map of used pages names inside the file.
    std::vector<size_t> UsedPages(uint32_t pointer) {
        std::vector<size_t> used;
        size_t start = 0, end = 0;
        if (!ReadPage(pointer >> 8) || !RowBounds(page_.data(), pointer & 0xff, start, end))
            return used;
        const std::vector<unsigned char> map(page_.begin() + start, page_.begin() + end);
        const auto add = [&](const unsigned char* bits, size_t bytes, size_t from) {
            for (size_t i = 0; i < bytes * 8 && from + i < pages_; ++i) {
                if ((bits[i / 8] >> (i % 8)) & 1u) used.push_back(from + i);
            }
        };
        if (map[0] == kInlineMap) {
            add(&map[kInlineMapHeader], map.size() - kInlineMapHeader, Get32(&map[1]));
            return used;
        }
        const size_t perPage = (layout_.pageSize - 4) * 8;
        for (size_t i = 0; (i + 1) * 4 < map.size(); ++i) {
            const size_t mapPage = Get32(&map[1 + 4 * i]);
            if (mapPage != 0 && ReadPage(mapPage))
                add(&page_[4], layout_.pageSize - 4, i * perPage);
        }
        return used;
    }

    // Every row the library reads as one of the table's: those on the data pages of its map
    // that name it as their table, and the rows those point on to.
    std::string RowsFault(size_t first, uint32_t usedMap) {
        const size_t table = layout_.rowCountOffset + 2;
        for (const size_t number : UsedPages(usedMap)) {
            // The library passes over a page of another kind or table.
            const unsigned char* page =
                owners_[number] == first ? PageThrough(rows_, number) : nullptr;
            if (!page) continue;
            const size_t rows = Get16(&page[layout_.rowCountOffset]);
            for (size_t row = 0; row < rows; ++row) {
                const unsigned entry = Get16(&page[table + 2 * row]);
                if (entry & kDeletedRow) continue;
                size_t start = 0, end = 0;
                if (!RowBounds(page, row, start, end))
                    return RowWhere(number, row, "it has no bytes");
                const char* fault = nullptr;
                if (entry & kLookupRow) {
                    fault = MovedRowFault(&page[start], end - start);
                } else {
                    fault = RowFault(&page[start], end - start);
                }
                if (fault) return RowWhere(number, row, fault);
            }
        }
        return "";
    }

    static std::string RowWhere(size_t page, size_t row, const char* what) {
        return "page " + std::to_string(page) + ", row " + std::to_string(row) + ": " + what;
    }

    // A row that moved holds the page and row it moved to, on a page of the same table.
    const char* MovedRowFault(const unsigned char* pointer, size_t size) {
        if (size < 4) return "the place it moved to is cut short";
        const uint32_t to = Get32(pointer);
        size_t start = 0, end = 0;
        if (!ReadPage(to >> 8, moved_) || moved_[0] != kDataPage ||
            Get32(&moved_[kNextPageOffset]) != table_ ||
            (to & 0xff) >= Get16(&moved_[layout_.rowCountOffset])) {
            return "it moved to a row that is not one of its table's";
        }
        // Marked deleted, so that a scan passes over it where it lies.
        const unsigned entry = Get16(&moved_[layout_.rowCountOffset + 2 + 2 * (to & 0xff)]);
        if ((entry & kLookupRow) || !RowBounds(moved_.data(), to & 0xff, start, end)) {
            return "it moved to a row that moved on or has no bytes";
        }
        return RowFault(&moved_[start], end - start);
    }

    // What the library takes from a row as it stands: its column count, the null mask, the
    // offsets of its variable-length values (through the jump table of a Jet 3 row), where
    // its fixed-length values lie, and the heads of its long values.
    const char* RowFault(const unsigned char* row, size_t size) {
        const size_t width = layout_.rowNumberSize;
        const auto number = [&](size_t at) -> size_t {
            return width == 1 ? row[at] : Get16(row + at);
        };
        if (size < width) return "it is shorter than its column count";
        const size_t columns = number(0);
        if (columns > maxColumns_) return "it has more columns than its table";
        const size_t mask = (columns + 7) / 8;
        if (size < width + mask) return "it is shorter than its null mask";
        size_t dataEnd = size - mask;
        offsets_.clear();
        if (variableColumns_ > 0) {
            if (size < 2 * width + mask) return "it is shorter than its null mask";
            const size_t variables = number(size - mask - width);
            const size_t jumps = width == 1 ? (size - 1) / 256 : 0;
            const size_t tableEnd = size - mask - width - jumps;  // the offsets end here
            if (variables > columns ||
                size < width + mask + width + jumps + width * (variables + 1)) {
                return "its offsets of variable-length values overrun it";
            }
            dataEnd = tableEnd - width * (variables + 1);
            // A jump table entry names the first value 256 bytes further on.
            for (size_t k = 1; k < jumps; ++k) {
                if (row[tableEnd + jumps - 1 - k] < row[tableEnd + jumps - k]) {
                    return "its jump table is out of order";
                }
            }
            size_t jumped = 0, previous = width;
            for (size_t i = 0; i <= variables; ++i) {
                while (jumped < jumps && row[tableEnd + jumps - 1 - jumped] <= i) ++jumped;
                const size_t offset = number(tableEnd - width * (i + 1)) + 256 * jumped;
                if (offset < previous || offset > dataEnd) {
                    return "its variable-length values overrun it or are out of order";
                }
                offsets_.push_back(offset);
                previous = offset;
            }
        }
        // Every row holds every fixed-length value; a row older than a variable-length column
        // lacks its offset.
        if (fixedEnd_ > dataEnd) return "its fixed-length values overrun it";
        for (const size_t variable : longValues_) {
            if (variable + 1 >= offsets_.size()) continue;
            const size_t at = offsets_[variable];
            const size_t length = offsets_[variable + 1] - at;
            if (length > 0) {
                if (const char* fault = LongValueFault(row + at, length)) return fault;
            }
        }
        return nullptr;
    }

    // The row of a long value's page and row number, on the page long_ then points to.
    const char* LongValueRowFault(uint32_t pointer, size_t& start, size_t& end) {
        const size_t row = pointer & 0xff;
        long_ = PageThrough(near_, pointer >> 8);
        if (!long_ || long_[0] != kDataPage || Get32(&long_[kNextPageOffset]) != kLongValuePage) {
            return "a long value lies outside the file or on a page of another kind";
        }
        if (row >= Get16(&long_[layout_.rowCountOffset])) return "a long value's row is missing";
        const unsigned entry = Get16(&long_[layout_.rowCountOffset + 2 + 2 * row]);
        if ((entry & kDeletedRow) || !RowBounds(long_, row, start, end)) {
            return "a long value's row is missing";
        }
        return nullptr;
    }

    // A long value (memo or OLE object) lies in its row after its head, in one row named by
    // the head, or in a chain of rows, each naming the next.
    const char* LongValueFault(const unsigned char* value, size_t size) {
        if (size < kLongValueHead) return "a long value's head is cut short";
        const size_t length = Get32(value) & kLongValueLength;
        const unsigned char kind = value[3] & kLongValueKinds;
        if (kind == kLongValueInRow) {
            return length > size - kLongValueHead ? "a long value overruns its row" : nullptr;
        }
        if (kind != kLongValueOnePage && kind != 0) return "a long value of an unknown kind";
        uint32_t pointer = Get32(value + 4);
        size_t start = 0, end = 0, total = 0;
        if (kind == kLongValueOnePage) {
            if (const char* fault = LongValueRowFault(pointer, start, end)) return fault;
            total = end - start;
        }
        while (kind != kLongValueOnePage && pointer != 0) {
            if (const char* fault = LongValueRowFault(pointer, start, end)) return fault;
            // No two long values share a row: each row of a chain is followed once only.
            if (linked_.empty()) linked_.resize(pages_ * 256);
            if (linked_[pointer]) return "a long value's rows run in a circle or are another's";
            linked_[pointer] = true;
            if (end - start < 4) return "a long value's row is cut short";
            total += end - start - 4;
            pointer = Get32(&long_[start]);
        }
        // Sound files agree to the byte, and the library trusts both.
        return length != total ? "a long value's length is not that of its rows" : nullptr;
    }

    // The definition's bytes: its first page whole, then each further page after its header.
    bool Gather(size_t first) {
        definition_.clear();
        for (size_t number = first, pagesRead = 0; pagesRead < pages_; ++pagesRead) {
            if (!ReadPage(number)) return false;
            const size_t from = definition_.empty() ? 0 : kContinuationStart;
            definition_.insert(definition_.end(), page_.begin() + from, page_.end());
            number = Get32(&page_[kNextPageOffset]);
            if (number == 0) return true;
        }
        return false;
    }

    // A usage map is a row on a data page: the map's bitmap itself, from a first page on, or
    // the numbers of the map pages that carry it. (The library reads a page it marks past the
    // end as it reads any page there: it says so.)
    std::string MapFault(uint32_t pointer) {
        const size_t number = pointer >> 8;
        const size_t row = pointer & 0xff;
        if (number == 0 || number >= pages_ || !ReadPage(number)) {
            return "a usage map lies outside the file";
        }
        if (page_[0] != kDataPage) return "a usage map lies on a page of another kind";
        const size_t table = layout_.rowCountOffset + 2;
        if (row >= Get16(&page_[layout_.rowCountOffset])) return "a usage map's row is missing";
        const unsigned entry = Get16(&page_[table + 2 * row]);
        if (entry & kDeletedRow) return "a usage map's row is deleted";
        const size_t start = entry & kOffsetMask;
        const size_t end =
            row == 0 ? layout_.pageSize : Get16(&page_[table + 2 * (row - 1)]) & kOffsetMask;
        if (end > layout_.pageSize || start >= end) return "a usage map's row has no bytes";
        const std::vector<unsigned char> map(page_.begin() + start, page_.begin() + end);
        if (map[0] == kInlineMap) {
            return map.size() < kInlineMapHeader ? "a usage map's row is too short" : "";
        }
        if (map[0] != kReferenceMap) return "a usage map of an unknown kind";
        for (size_t i = 0; (i + 1) * 4 < map.size(); ++i) {
            const size_t mapPage = Get32(&map[1 + 4 * i]);
            if (mapPage == 0) continue;
            if (mapPage >= pages_ || !ReadPage(mapPage)) {
                return "a usage map page lies outside the file";
            }
            if (page_[0] != kUsageMapPage) return "a usage map page is of another kind";
        }
        return "";
    }

    size_t pages_;
    const Layout& layout_;
    const ByteReader& read_;
    const std::vector<uint32_t>& owners_;  // of the data pages
    Block rows_{8};
    Block near_{8};             // of long values
    std::vector<bool> linked_;  // rows of a page (256 to a page) in a long value's chain
    std::vector<unsigned char> page_;
    std::vector<unsigned char> definition_;
    // The table whose rows are checked, and its pages: of rows, rows moved and long values.
    size_t table_ = 0;
    size_t maxColumns_ = 0;
    size_t variableColumns_ = 0;
    std::vector<Column> columns_;
    size_t fixedEnd_ = 0;
    std::vector<size_t> longValues_;  // their places among a row's variable-length offsets
    std::vector<size_t> offsets_;
    std::vector<unsigned char> moved_;
    const unsigned char* long_ = nullptr;
};

// Records the table each data page names as its own.
std::string PageFault(const unsigned char* page, size_t number, const Layout& layout,
                      DefinitionChains& chains, std::vector<uint32_t>& owners) {
    if (number == kCatalogPage && page[0] != kTableDefinitionPage) {
        return Where(kCatalogPage, "the catalog's table definition is missing");
    }
    if (page[0] == kDataPage) {
        owners[number] = Get32(page + kNextPageOffset);
        return DataPageFault(page, number, layout);
    }
    if (page[0] == kTableDefinitionPage && !chains.Walked(number)) return chains.Walk(number);
    return "";
}

}  // namespace

bool HasJetHeader(const unsigned char* header, size_t size) {
    if (size < kHeaderSize) return false;
    static const unsigned char kStart[4] = {0x00, 0x01, 0x00, 0x00};
    if (std::memcmp(header, kStart, 4) != 0) return false;
    return std::memcmp(header + 4, "Standard Jet DB", 16) == 0 ||
           std::memcmp(header + 4, "Standard ACE DB", 16) == 0;
}

bool IsJetFile(const std::string& path) {
    unsigned char header[kHeaderSize] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return HasJetHeader(header, got);
}

std::string PageStructureFault(size_t size, const ByteReader& read) {
    unsigned char header[kHeaderSize];
    if (size < kHeaderSize || !read(0, kHeaderSize, header) || !HasJetHeader(header, kHeaderSize)) {
        return "no Jet header";
    }
    const unsigned version = header[kVersionOffset];
    if (version > kLastKnownVersion) return "unknown version " + std::to_string(version);
    const Layout& layout = version == 0 ? kJet3 : kJet4;
    if (size % layout.pageSize != 0) return "the file is not a whole number of pages";
    const size_t pages = size / layout.pageSize;
    if (pages <= kCatalogPage) return "the file ends before its catalog";
    // Read a block of pages at a time: one call for each page costs more than the checks.
    const size_t blockPages = std::max<size_t>(1, kBlockBytes / layout.pageSize);
    std::vector<unsigned char> block(blockPages * layout.pageSize);
    DefinitionChains chains(pages, layout, read);
    std::vector<uint32_t> owners(pages, kNoOwner);
    for (size_t first = 0; first < pages; first += blockPages) {
        const size_t count = std::min(blockPages, pages - first);
        if (!read(first * layout.pageSize, count * layout.pageSize, block.data())) {
            return Where(first, "the pages from here on cannot be read");
        }
        for (size_t number = std::max<size_t>(first, 1); number < first + count; ++number) {
            const std::string fault = PageFault(block.data() + (number - first) * layout.pageSize,
                                                number, layout, chains, owners);
            if (!fault.empty()) return fault;
        }
    }
    DefinitionPointers pointers(pages, layout, read, owners);
    for (size_t number = 1; number < pages; ++number) {
        if (!chains.Begins(number)) continue;
        const std::string fault = pointers.Check(number);
        if (!fault.empty()) return fault;
    }
    return "";
}

// A property record: a magic word, then blocks, each a 32-bit length (itself included) and a
// 16-bit kind. The names block holds names, each a 16-bit length and its bytes; every other
// block begins with a header (a 32-bit length, itself included, a 16-bit name length and the
// name of the object it describes), then properties: a 16-bit length (itself included), two
// flag bytes, a 16-bit name number, a 16-bit value length and the value.
const char* PropertyRecordFault(const unsigned char* bytes, size_t size) {
    constexpr unsigned kNamesBlock = 0x80;
    constexpr size_t kBlockHead = 6, kObjectHead = 6, kPropertyHead = 8;
    if (size < 4 || (std::memcmp(bytes, "KKD", 4) != 0 && std::memcmp(bytes, "MR2", 4) != 0)) {
        return "a property record of an unknown kind";
    }
    // The names as stored: the library keys an object's properties by their text, and one
    // named twice in a block is lost (and its memory with it) when the second replaces it.
    std::vector<std::string_view> names;
    for (size_t at = 4; at < size;) {
        if (size - at < kBlockHead) return "a property block is cut short";
        const size_t length = Get32(bytes + at);
        if (length < kBlockHead || length > size - at)
            return "a property block overruns its record";
        const unsigned char* block = bytes + at;
        const unsigned kind = Get16(block + 4);
        size_t in = kBlockHead;
        if (kind == kNamesBlock) {
            while (in < length) {
                if (length - in < 2 || Get16(block + in) > length - in - 2) {
                    return "a property name overruns its block";
                }
                names.emplace_back(reinterpret_cast<const char*>(block + in + 2),
                                   Get16(block + in));
                in += 2 + Get16(block + in);
            }
        } else {
            if (length - in < kObjectHead) return "a property block is cut short";
            const size_t head = Get32(block + in);
            if (head < kObjectHead || head > length - in ||
                Get16(block + in + 4) > head - kObjectHead) {
                return "a property block's object name overruns it";
            }
            std::vector<std::string_view> named;
            for (in += head; in < length;) {
                if (length - in < kPropertyHead) return "a property is cut short";
                const size_t entry = Get16(block + in);
                if (entry < kPropertyHead || entry > length - in ||
                    Get16(block + in + 6) > entry - kPropertyHead) {
                    return "a property overruns its block";
                }
                const size_t name = Get16(block + in + 4);
                if (name >= names.size()) return "a property has no name";
                if (std::find(named.begin(), named.end(), names[name]) != named.end()) {
                    return "a property is named twice";
                }
                named.push_back(names[name]);
                in += entry;
            }
        }
        at += length;
    }
    return nullptr;
}

std::string PageStructureFault(const unsigned char* bytes, size_t size) {
    return PageStructureFault(size, [&](size_t offset, size_t length, unsigned char* out) {
        if (offset > size || length > size - offset) return false;
        std::memcpy(out, bytes + offset, length);
        return true;
    });
}

}  // namespace dbengine::jet
