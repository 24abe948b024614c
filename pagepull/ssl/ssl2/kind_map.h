#pragma once

#include <cstdint>

#include "pagepull/ssl/byte_range.h"

// SSL 2.0 cipher kinds (3-byte values) and the SSL 3.0 suites that run them. A session from an
// SSL 2.0 server is kept under its suite number, so one suite table serves both protocols; a
// kind is usable when its suite is in that table.
struct Ssl2Kind {
    uint32_t kind;
    uint16_t suite;
};

constexpr uint32_t kSsl2KindCount = 7;
extern const Ssl2Kind Ssl2KindMap[kSsl2KindCount];

// The kind of the first map row whose suite is `suite`; 0 when there is none.
uint32_t ssl2KindOfSuite(uint16_t suite);

// The cipher specs a CLIENT-HELLO offers: with offerSsl3 the enabled suites of the table as
// 3-byte values first, then the usable kinds of enabled suites, each in table order (strongest
// first). `out` takes 3 bytes a kind; returns the byte count.
uint32_t writeHelloSpecs2(bool offerSsl3, uint8_t disabledSuites, uint8_t* out);
constexpr uint32_t helloSpecsCapacity2(uint32_t suiteCount) {
    return 3 * (suiteCount + kSsl2KindCount);
}

// The suite of the first usable spec in a list of 3-byte specs. Kinds absent from the map are
// skipped; with acceptSsl3 a spec 0x00xxxx names suite xxxx directly. errNegotiation if none.
int chooseSuite2(ByteRange specs, bool acceptSsl3, uint16_t* suite);

// The client's choice from a SERVER-HELLO's specs: the strongest enabled kind it lists, whatever
// the order of the list. errNegotiation if none.
int chooseStrongestKind2(ByteRange specs, uint8_t disabledSuites, uint16_t* suite);
