#include "resources/hivewand_catalogue.h"

namespace {

const CatalogueEntry kEntries[] = {
    {2,
     "\nUSAGE: hivewand {set|get|delete} <key> <name> [<value>]\n"
     "   OR: hivewand {set|get|delete} key <key> [file]\n"
     "   OR: hivewand {save|load} [key] <key> <file>\n"
     "\n"
     "This simple tool can set, get or delete individual values\n"
     "       or whole trees from any part of the registry."},
    {3, R"(ERROR 3 : Error creating key '%s')"},
    {4, R"(ERROR 4 : Error deleting key '%s')"},
    {5, R"(ERROR 5 : Error opening key '%s')"},
    {6, R"(ERROR 6 : Error deleting value '%s' for key '%s')"},
    {7, R"(ERROR 7 : Error getting value '%s' for key '%s')"},
    {8, R"(ERROR 8 : Error connecting to remote computer '%s')"},
    {9, R"(ERROR 9 : Error opening output file '%s')"},
    {10, R"(ERROR 10: Error opening input file '%s')"},
    {11, R"(ERROR 11: Save and load commands require a valid file name.)"},
    {12, R"(ERROR 12: Error saving key '%s')"},
    {13, R"(ERROR 13: Error loading key '%s')"},
    {14, R"(ERROR 14: Error obtaining backup privilige for "save" operation.)"},
    {15, R"(ERROR 14: Error obtaining restore privilige for "load" operation.)"},
    {16, R"(ERROR 16: Error reading value '%s' for key '%s')"},
    {17, R"(ERROR 17: Error reading registry file '%s' at line %d)"},
    {18, R"(ERROR 18: Error applying registry file '%s')"},
    {20, R"(Hivewand version 1.1 build 22 - a quick and simple registry tool)"},
    {21,
     "\n"
     "REG FILES: hivewand export [key] <key> <file.reg>\n"
     "       OR: hivewand import [\\\\machine] <file.reg>\n"
     "\n"
     "export writes a key's tree in regedit's own form; import applies a file\n"
     "       of either of regedit's forms, all of it or nothing. \"-\" as the\n"
     "       file is standard output or input."},
};

}  // namespace

// The table has static storage, so it lasts until the program ends.
Catalogue HivewandCatalogue() {
    return kEntries;
}
