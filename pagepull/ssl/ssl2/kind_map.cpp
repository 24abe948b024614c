/*
 * Translates between the 3-byte cipher kinds of SSL 2.0 and the suite numbers under which both
 * protocols keep their ciphers. One table drives it all: writeHelloSpecs2 builds the client's
 * offer from it, chooseSuite2 reads such an offer for the server, and chooseStrongestKind2 picks
 * from the server's reply. A kind whose suite is not in the suite table is neither offered nor
 * chosen.
 */
#include "pagepull/ssl/ssl2/kind_map.h"

#include "pagepull/ssl/engine/cipher_suites.h"
#include "pagepull/ssl/ssl_result.h"

// Row order is preference order: it sets the order of the offer and the client's pick, so moving a
// row changes which cipher is negotiated.
const Ssl2Kind Ssl2KindMap[kSsl2KindCount] = {
    {0x010080, 0x0004},  // RC4-128 with MD5
    {0x020080, 0x0003},  // RC4-128 export 40 with MD5
    {0x030080, 0xFF80},  // RC2-128 CBC with MD5
    {0x040080, 0x0006},  // RC2-128 CBC export 40 with MD5
    {0x050080, 0xFF81},  // IDEA-128 CBC with MD5
    {0x060040, 0xFF82},  // DES-64 CBC with MD5
    {0x0700C0, 0xFF83},  // DES-192 EDE3 CBC with MD5
};

uint32_t ssl2KindOfSuite(uint16_t suite) {
    for (const Ssl2Kind& row : Ssl2KindMap) {
        if (row.suite == suite) return row.kind;
    }
    // No row has kind 0, so 0 cannot be mistaken for a match.
    return 0;
}

// High byte first: kind 0x010080 becomes 01 00 80 and suite 0x0004 becomes 00 00 04.
static uint8_t* putSpec(uint8_t* out, uint32_t spec) {
    out[0] = uint8_t(spec >> 16);
    out[1] = uint8_t(spec >> 8);
    out[2] = uint8_t(spec);
    return out + 3;
}

static bool kindEnabled(const Ssl2Kind& row, uint8_t disabledSuites) {
    const CipherSuite* suite = findSuite(row.suite);
    return suite != nullptr && suiteEnabled(disabledSuites, *suite);
}

uint32_t writeHelloSpecs2(bool offerSsl3, uint8_t disabledSuites, uint8_t* out) {
    uint8_t* p = out;
    if (offerSsl3) {
        for (const CipherSuite& suite : kSuites) {
            if (suiteEnabled(disabledSuites, suite)) p = putSpec(p, suite.number);
        }
    }
    for (const Ssl2Kind& row : Ssl2KindMap) {
        if (kindEnabled(row, disabledSuites)) p = putSpec(p, row.kind);
    }
    return uint32_t(p - out);
}

static bool suiteOfSpec(uint32_t spec, bool acceptSsl3, uint16_t* suite) {
    // Every kind in the map has a nonzero top byte, so a zero there marks an SSL 3.0 suite: 00 00
    // 04 is suite 0x0004. It counts only when SSL 3.0 was agreed on.
    if (spec >> 16 == 0) {
        *suite = uint16_t(spec);
        return acceptSsl3;
    }
    for (const Ssl2Kind& row : Ssl2KindMap) {
        if (row.kind == spec) {
            *suite = row.suite;
            return true;
        }
    }
    return false;
}

int chooseSuite2(ByteRange specs, bool acceptSsl3, uint16_t* suite) {
    // The peer's order decides here: the first spec that maps to a known suite wins. An empty list
    // falls through to errNegotiation.
    for (uint32_t i = 0; i + 3 <= specs.length; i += 3) {
        const uint8_t* s = specs.data + i;
        uint32_t spec = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        uint16_t candidate = 0;
        if (suiteOfSpec(spec, acceptSsl3, &candidate) && findSuite(candidate) != nullptr) {
            *suite = candidate;
            return 0;
        }
    }
    return errNegotiation;
}

int chooseStrongestKind2(ByteRange specs, uint8_t disabledSuites, uint16_t* suite) {
    // The map is the outer loop, so its order beats the server's: from a list of 0x0700C0,
    // 0x030080 with both enabled, 0x030080 is taken, as its row comes first.
    for (const Ssl2Kind& row : Ssl2KindMap) {
        if (!kindEnabled(row, disabledSuites)) continue;
        for (uint32_t i = 0; i + 3 <= specs.length; i += 3) {
            const uint8_t* s = specs.data + i;
            if ((uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]) == row.kind) {
                *suite = row.suite;
                return 0;
            }
        }
    }
    return errNegotiation;
}
