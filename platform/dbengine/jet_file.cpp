#include "platform/dbengine/jet_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// Flags in the high bits of a row's offset.
constexpr unsigned kDeletedRow = 0x8000;
constexpr unsigned kOffsetMask = 0x1fff;

// Where the layouts of the two page sizes differ.
struct Layout {
    size_t pageSize;
    size_t rowCountOffset;  // on data pages; the row offsets follow
};
constexpr Layout kJet3{2048, 8};
constexpr Layout kJet4{4096, 12};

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

    std::string Walk(size_t first) {
        owner_[first] = first;
        unsigned char head[8];
        size_t number = first;
        for (;;) {
            if (!read_(number * layout_.pageSize, sizeof head, head)) {
                return Where(first, "a table definition cannot be read");
            }
            const size_t next = Get32(head + 4);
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

std::string PageFault(const unsigned char* page, size_t number, const Layout& layout,
                      DefinitionChains& chains) {
    if (number == kCatalogPage && page[0] != kTableDefinitionPage) {
        return Where(kCatalogPage, "the catalog's table definition is missing");
    }
    if (page[0] == kDataPage) return DataPageFault(page, number, layout);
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
    for (size_t first = 0; first < pages; first += blockPages) {
        const size_t count = std::min(blockPages, pages - first);
        if (!read(first * layout.pageSize, count * layout.pageSize, block.data())) {
            return Where(first, "the pages from here on cannot be read");
        }
        for (size_t number = std::max<size_t>(first, 1); number < first + count; ++number) {
            const std::string fault = PageFault(block.data() + (number - first) * layout.pageSize,
                                                number, layout, chains);
            if (!fault.empty()) return fault;
        }
    }
    return "";
}

std::string PageStructureFault(const unsigned char* bytes, size_t size) {
    return PageStructureFault(size, [&](size_t offset, size_t length, unsigned char* out) {
        if (offset > size || length > size - offset) return false;
        std::memcpy(out, bytes + offset, length);
        return true;
    });
}

}  // namespace dbengine::jet
