#pragma once

// Catalogue numbers of the pages the help and version options print.
inline constexpr int kColourPage = 20;
inline constexpr int kInputPage = 21;
inline constexpr int kUsagePage = 22;
inline constexpr int kAboutPage = 23;
inline constexpr int kVersionPage = 24;

// The page for a help topic, by its first character.
inline int HelpPageFor(const char* topic) {
    switch (topic[0]) {
        case 'c':
            return kColourPage;
        case 'i':
            return kInputPage;
        case 'a':
            return kAboutPage;
        default:
            return kUsagePage;
    }
}

// Prints a page (or the text that stands for a missing one) on standard output.
void PrintPage(int number);
