#include "pagepull/ssl/x509/utc_time.h"

#include <cstdio>

#include "pagepull/ssl/ssl_result.h"

namespace {

// Two ASCII digits in [low, high], or -1.
int field(const uint8_t* p, int low, int high) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
    int v = (p[0] - '0') * 10 + (p[1] - '0');
    return v >= low && v <= high ? v : -1;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    int64_t era = year / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

int decodeUtcTime(const DerElement& time, uint32_t* seconds) {
    uint32_t n = time.length;
    if (n != 11 && n != 13 && n != 15 && n != 17) return errBadEncoding;
    const uint8_t* p = time.content;
    bool withSeconds = n == 13 || n == 17;
    int yy = field(p, 0, 99), month = field(p + 2, 1, 12), day = field(p + 4, 1, 31);
    int hour = field(p + 6, 0, 23), minute = field(p + 8, 0, 59);
    int second = withSeconds ? field(p + 10, 0, 59) : 0;
    if (yy < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return errBadEncoding;
    }
    const uint8_t* zone = p + (withSeconds ? 12 : 10);
    int64_t offset = 0;
    if (n == 11 || n == 13) {
        if (zone[0] != 'Z') return errBadEncoding;
    } else {
        int offsetHours = field(zone + 1, 0, 23), offsetMinutes = field(zone + 3, 0, 59);
        if ((zone[0] != '+' && zone[0] != '-') || offsetHours < 0 || offsetMinutes < 0) {
            return errBadEncoding;
        }
        offset = (offsetHours * 60 + offsetMinutes) * 60;
        if (zone[0] == '-') offset = -offset;
    }
    // RFC 5280 4.1.2.5.1: 50 to 99 are 1950 to 1999; later dates are GeneralizedTime.
    int year = yy < 50 ? 2000 + yy : 1900 + yy;
    int64_t total = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    total -= offset;  // local time at that offset, back to UTC
    if (total < 0 || total > int64_t(UINT32_MAX)) return errBadEncoding;
    *seconds = uint32_t(total);
    return 0;
}

int decodeGeneralizedTime(const DerElement& time, uint32_t* seconds) {
    // RFC 5280 4.1.2.5.2: YYYYMMDDHHMMSSZ, no fraction, always UTC.
    if (time.length != 15 || time.content[14] != 'Z') return errBadEncoding;
    const uint8_t* p = time.content;
    int century = field(p, 0, 99), yy = field(p + 2, 0, 99);
    int month = field(p + 4, 1, 12), day = field(p + 6, 1, 31);
    int hour = field(p + 8, 0, 23), minute = field(p + 10, 0, 59), second = field(p + 12, 0, 59);
    if (century < 0 || yy < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return errBadEncoding;
    }
    int64_t total =
        daysFromCivil(century * 100 + yy, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // Outside the scale the times are compared in, a date is as early or late as it gets
    // (99991231235959Z stands for no end at all).
    *seconds = total < 0 ? 0 : total > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(total);
    return 0;
}

std::string timeText(uint32_t seconds) {
    // The civil date of a day count (the inverse of daysFromCivil).
    int64_t days = seconds / 86400 + 719468;
    int64_t era = days / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t mp = (5 * dayOfYear + 2) / 153;
    int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    int month = int(mp < 10 ? mp + 3 : mp - 9);
    int64_t year = yearOfEra + era * 400 + (month <= 2);
    uint32_t rest = seconds % 86400;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%02u UTC", int(year), month, day,
                  rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}
