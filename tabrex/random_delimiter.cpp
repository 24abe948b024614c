#include "tabrex/random_delimiter.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

std::string RandomDelimiter(size_t length) {
    srand(static_cast<unsigned>(time(nullptr)));
    std::string delimiter = "--";
    for (size_t i = 0; i < std::min<size_t>(length, 128); ++i) {
        delimiter += static_cast<char>('!' + rand() % ('~' - '!' + 1));
    }
    return delimiter;
}
