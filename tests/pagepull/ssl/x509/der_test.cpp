/*
 * Feeds hex and text to the DER, object identifier and time decoders and compares result codes and
 * values. Table rows are independent of each other, and the input is printed on failure so that
 * the row can be found. Decoded values are compared only where a row expects success, except the
 * element count, which must be 0 after an error too.
 */
#include <gtest/gtest.h>

#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/der.h"
#include "pagepull/ssl/x509/oid.h"
#include "pagepull/ssl/x509/utc_time.h"
#include "tests/pagepull/ssl/openssl_tool.h"

namespace {

TEST(Der, DecodeElements) {
    struct Case {
        const char* hex;
        // Capacity handed in through count, which comes back as the number of elements found.
        uint32_t most;
        int result;
        uint32_t count;
    };
    // An error leaves the count at 0 even where a whole element came before the fault, as in
    // 050005. Lengths need not be in their shortest form: 81 03 and 84 00000001 are accepted. In
    // the last row the length ffffffff added to the 6 header bytes would wrap to 5 in 32 bits, so
    // it has to be compared with the bytes that remain.
    const Case cases[] = {
        {"", 4, 0, 0},
        {"0500", 4, 0, 1},
        {"0201050403010203", 4, 0, 2},
        {"04810301020304820003aabbcc", 4, 0, 2},     // one- and two-byte long forms
        {"048400000001ff", 4, 0, 1},                 // four length bytes
        {"04850000000001ff", 4, errBadEncoding, 0},  // five length bytes
        {"0480", 4, errBadEncoding, 0},              // no length bytes
        {"040301", 4, errBadEncoding, 0},            // content past the end
        {"0482ffff00", 4, errBadEncoding, 0},
        {"050005", 4, errBadEncoding, 0},  // one stray byte left over
        {"050005000500", 2, errOverflow, 0},
        {"0484ffffffff00", 4, errBadEncoding, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = FromHex(c.hex);
        DerElement elements[4];
        uint32_t count = c.most;
        EXPECT_EQ(decodeElements(uint32_t(bytes.size()), bytes.data(), elements, &count), c.result)
            << c.hex;
        EXPECT_EQ(count, c.count) << c.hex;
        uint32_t counted = 99;
        int countResult = countElements(uint32_t(bytes.size()), bytes.data(), &counted);
        // countElements takes no capacity, so three elements with room for two are an overflow for
        // decodeElements only.
        if (c.result == 0 || c.result == errOverflow) {
            EXPECT_EQ(countResult, 0) << c.hex;
        } else {
            EXPECT_EQ(countResult, c.result) << c.hex;
        }
    }
    // The first content starts after 04 81 03, three bytes in, and points into the input. The NULL
    // inside the 30 element is not listed: one level is decoded at a time.
    Bytes two = FromHex("04810301020330020500");
    DerElement elements[2];
    uint32_t count = 2;
    ASSERT_EQ(decodeElements(uint32_t(two.size()), two.data(), elements, &count), 0);
    EXPECT_EQ(elements[0].tag, 0x04);
    EXPECT_EQ(elements[0].length, 3u);
    EXPECT_EQ(elements[0].content, two.data() + 3);
    EXPECT_EQ(elements[1].tag, 0x30);
    EXPECT_EQ(elements[1].length, 2u);
}

TEST(Der, SmallIntegers) {
    struct Case {
        const char* hex;
        int result;
        uint32_t value;
    };
    // The bytes are an unsigned big-endian number, so ffffffff is not negative and 0100 is 256. A
    // leading zero is refused unless it is the only byte.
    const Case cases[] = {
        {"00", 0, 0},
        {"02", 0, 2},
        {"ffffffff", 0, 0xffffffff},
        {"0100", 0, 256},
        {"", errBadEncoding, 0},
        {"0001", errBadEncoding, 0},
        {"0102030405", errIntegerTooLong, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = FromHex(c.hex);
        uint32_t value = 0;
        EXPECT_EQ(decodeSmallInteger(uint32_t(bytes.size()), bytes.data(), &value), c.result)
            << c.hex;
        if (c.result == 0) {
            EXPECT_EQ(value, c.value) << c.hex;
        }
    }
}

TEST(Oid, TableOfFifty) {
    int found = 0;
    // An unknown identifier is no error: the result is still 0, and so is the id. The reference
    // points at the caller's bytes, which must outlive it.
    auto check = [&](const Bytes& oid, uint32_t expected) {
        OidRef ref;
        EXPECT_EQ(lookupOid(uint32_t(oid.size()), oid.data(), &ref), 0);
        EXPECT_EQ(ref.id, expected) << ToHex(oid);
        EXPECT_EQ(ref.bytes, oid.data());
        EXPECT_EQ(ref.length, oid.size());
        found += expected != 0;
    };
    Bytes pkcs = FromHex("2a864886f70d01");
    // The ids run on without a gap: 4 to 7 here, then 8, 9, 10, 11 to 19, 20 to 30 and 31 to 49.
    // 55 04 0e has no entry, so the offset drops from 17 to 16 after it: 13 gives 30 and 15 gives
    // 31.
    for (uint8_t last = 1; last <= 4; ++last) check(Concat({pkcs, {0x01, last}}), 3u + last);
    check(Concat({pkcs, {0x03, 0x01}}), 8);
    check(Concat({pkcs, {0x05, 0x01}}), 9);
    check(Concat({pkcs, {0x05, 0x03}}), 10);
    for (uint8_t n = 1; n <= 9; ++n) check(Concat({pkcs, {0x09, n}}), 10u + n);
    for (uint8_t n = 3; n <= 13; ++n) check(Bytes{0x55, 0x04, n}, 17u + n);
    for (uint8_t n = 15; n <= 33; ++n) check(Bytes{0x55, 0x04, n}, 16u + n);
    check(Concat({pkcs, {0x01, 0x05}}), oidSha1WithRsaEncryption);
    for (uint8_t n = 11; n <= 13; ++n) check(Concat({pkcs, {0x01, n}}), 40u + n);  // sha256..512
    EXPECT_EQ(found, 50);
    check(Bytes{0x55, 0x04, 14}, 0);               // no entry
    check(Concat({pkcs, {0x01, 0x0E}}), 0);        // sha224WithRSAEncryption
    check(Bytes{0x55, 0x04}, 0);                   // a prefix of an entry
    check(Concat({pkcs, {0x01, 0x01, 0x00}}), 0);  // an entry plus a byte
}

TEST(UtcTime, FormsAndRanges) {
    struct Case {
        const char* text;
        int result;
        uint32_t seconds;
    };
    // The offset is taken off the local time: 23:59 at +0100 is 22:59 UTC, and 23:59:59 at -0130
    // is 01:29:59 on the next day. Seconds may be left out, the zone may not.
    const Case cases[] = {
        {"960129000000Z", 0, 822873600},    // 1996-01-29 00:00:00
        {"9912312359+0100", 0, 946681140},  // 1999-12-31 22:59:00
        {"000101000000Z", 0, 946684800},    // 2000-01-01 00:00:00
        {"9601290000Z", 0, 822873600},
        {"991231235959-0130", 0, 946690199},
        {"491231235959Z", 0, 2524607999u},     // 2049, the last year of the window
        {"500101000000Z", errBadEncoding, 0},  // 1950, before the scale
        {"700101000000Z", 0, 0},
        {"9601290000", errBadEncoding, 0},    // 10 characters
        {"960129000000", errBadEncoding, 0},  // seconds without zone
        {"9601290000+01", errBadEncoding, 0},
        {"961329000000Z", errBadEncoding, 0},  // month 13
        {"960100000000Z", errBadEncoding, 0},  // day 0
        {"960132000000Z", errBadEncoding, 0},
        {"960129240000Z", errBadEncoding, 0},
        {"960129006000Z", errBadEncoding, 0},
        {"960129000060Z", errBadEncoding, 0},
        {"96012900000Z0", errBadEncoding, 0},
        {"9601290000000", errBadEncoding, 0},    // 13 characters without 'Z'
        {"9601290000Z0000", errBadEncoding, 0},  // 15 characters without an offset sign
        {"9601290000+2400", errBadEncoding, 0},
        {"9601290000+0060", errBadEncoding, 0},
        {"96012900000000+0000", errBadEncoding, 0},
        {"9a0129000000Z", errBadEncoding, 0},
        {"700101000000+0100", errBadEncoding, 0},  // before 1970 once the offset is taken off
    };
    for (const Case& c : cases) {
        Bytes text = ToBytes(c.text);
        DerElement element{0x17, uint32_t(text.size()), text.data()};
        // A nonzero start exposes a success that writes nothing, above all in the row that expects
        // 0.
        uint32_t seconds = 12345;
        EXPECT_EQ(decodeUtcTime(element, &seconds), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(GeneralizedTime, FormsAndRanges) {
    struct Case {
        const char* text;
        int result;
        uint32_t seconds;
    };
    // Unlike the two-digit form, a year outside the 32-bit scale is clamped, not refused.
    // 2106-02-07 06:28:15 is the last second that fits, so the row one second later gives
    // UINT32_MAX as well.
    const Case cases[] = {
        {"20600101000000Z", 0, 2840140800u},       // 2060-01-01 00:00:00
        {"20491231235959Z", 0, 2524607999u},       // also before 2050, as some write it
        {"21060207062816Z", 0, UINT32_MAX},        // past the 32-bit scale: as late as it gets
        {"99991231235959Z", 0, UINT32_MAX},        // no end at all
        {"19500101000000Z", 0, 0},                 // before 1970: as early as it gets
        {"206001010000Z", errBadEncoding, 0},      // no seconds
        {"20600101000000", errBadEncoding, 0},     // no zone
        {"20600101000000.5Z", errBadEncoding, 0},  // a fraction
        {"2060010100000+01", errBadEncoding, 0},
        {"20601301000000Z", errBadEncoding, 0},  // month 13
        {"2060a101000000Z", errBadEncoding, 0},
    };
    for (const Case& c : cases) {
        Bytes text = ToBytes(c.text);
        DerElement element{0x18, uint32_t(text.size()), text.data()};
        uint32_t seconds = 12345;
        EXPECT_EQ(decodeGeneralizedTime(element, &seconds), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(MessageTexts, TimesAndIdentifiers) {
    EXPECT_EQ(timeText(0), "1970-01-01 00:00:00 UTC");
    EXPECT_EQ(timeText(946684799), "1999-12-31 23:59:59 UTC");
    EXPECT_EQ(timeText(2840140800u), "2060-01-01 00:00:00 UTC");
    EXPECT_EQ(timeText(951782400), "2000-02-29 00:00:00 UTC");
    // The first byte holds two arcs: 2a is 42, so 1 and 2, and 55 is 85, so 2 and 5. Later arcs
    // take seven bits from each byte: 86 48 is 6 * 128 + 72 = 840.
    const Bytes rsa = FromHex("2a864886f70d010101"), basic = FromHex("551d13");
    EXPECT_EQ(oidText(uint32_t(rsa.size()), rsa.data()), "1.2.840.113549.1.1.1");
    EXPECT_EQ(oidText(uint32_t(basic.size()), basic.data()), "2.5.29.19");
    // The last byte, 86, has its high bit set and so promises another. The whole text becomes a
    // question mark, not just the unfinished arc.
    const Bytes cut = FromHex("2a864886");  // ends inside an arc
    EXPECT_EQ(oidText(uint32_t(cut.size()), cut.data()), "?");
}

}  // namespace
