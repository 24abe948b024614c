/*
 * Looks up a text by linear search, where the first match wins.
 */
#include "resources/catalogue.h"

const char* FindCatalogueText(Catalogue catalogue, int32_t number) {
    for (const CatalogueEntry& entry : catalogue) {
        if (entry.number == number) return entry.text;
    }
    return nullptr;
}
