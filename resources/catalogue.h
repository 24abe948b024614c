#pragma once

#include <cstdint>
#include <span>

// A program's numbered texts, compiled in byte for byte. Numbers need not be dense;
// a number missing from the table simply has no text.
struct CatalogueEntry {
    int32_t number;
    const char* text;
};

using Catalogue = std::span<const CatalogueEntry>;

// The text for `number`, or null when the catalogue has none.
const char* FindCatalogueText(Catalogue catalogue, int32_t number);
