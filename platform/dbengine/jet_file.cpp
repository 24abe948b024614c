#include "platform/dbengine/jet_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace dbengine::jet {
namespace {

constexpr size_t kHeaderSize = 0x15;
constexpr size_t kVersionOffset = 0x14;
constexpr unsigned kLastKnownVersion = 0x06;  // Access 2019
constexpr size_t kCatalogPage = 2;            // MSysObjects' table definition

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
    size_t previous = layout.pageSize;
    for (size_t i = 0; i < rows; ++i) {
        const unsigned entry = Get16(page + layout.rowCountOffset + 2 + 2 * i);
        if (entry & kDeletedRow) continue;  // its offset means nothing
        const size_t start = entry & kOffsetMask;
        if (start < tableEnd || start >= layout.pageSize) {
            return Where(number, "a row begins outside the page");
        }
        // Rows are stored from the page's end towards its start.
        if (start > previous) return Where(number, "rows overlap");
        previous = start;
    }
    return "";
}

// A table definition continues on the pages its next-page numbers name, all of them table
// definition pages, without coming back to a page it already used.
std::string DefinitionChainFault(const unsigned char* bytes, size_t pages, size_t first,
                                 const Layout& layout, std::vector<bool>& chained) {
    size_t number = first;
    std::vector<size_t> seen;
    while (number != 0) {
        if (number >= pages) return Where(first, "a table definition continues past the end");
        const unsigned char* page = bytes + number * layout.pageSize;
        if (page[0] != kTableDefinitionPage) {
            return Where(first, "a table definition continues on a page of another kind");
        }
        for (size_t earlier : seen) {
            if (earlier == number) return Where(first, "a table definition runs in a circle");
        }
        seen.push_back(number);
        if (number != first) chained[number] = true;
        number = Get32(page + 4);
    }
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

std::string PageStructureFault(const unsigned char* bytes, size_t size) {
    if (!HasJetHeader(bytes, size)) return "no Jet header";
    const unsigned version = bytes[kVersionOffset];
    if (version > kLastKnownVersion) return "unknown version " + std::to_string(version);
    const Layout& layout = version == 0 ? kJet3 : kJet4;
    if (size % layout.pageSize != 0) return "the file is not a whole number of pages";
    const size_t pages = size / layout.pageSize;
    if (pages <= kCatalogPage) return "the file ends before its catalog";
    if (bytes[kCatalogPage * layout.pageSize] != kTableDefinitionPage) {
        return Where(kCatalogPage, "the catalog's table definition is missing");
    }
    std::vector<bool> chained(pages, false);
    for (size_t number = 1; number < pages; ++number) {
        const unsigned char* page = bytes + number * layout.pageSize;
        std::string fault;
        if (page[0] == kDataPage) {
            fault = DataPageFault(page, number, layout);
        } else if (page[0] == kTableDefinitionPage && !chained[number]) {
            fault = DefinitionChainFault(bytes, pages, number, layout, chained);
        }
        if (!fault.empty()) return fault;
    }
    return "";
}

}  // namespace dbengine::jet
