// Parses the input as a date, in a zone without and one with daylight saving time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "chartle/data/parse_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0"}) {
        setenv("TZ", zone, 1);
        tzset();
        ParseDate(text.c_str(), 1781518830);
        ParseDateForDetection(text.c_str());
    }
    return 0;
}
