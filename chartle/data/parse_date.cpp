/*
 * Turns written dates into seconds since 1970 by trying a fixed list of patterns in order. Parse
 * walks Forms(); for each form Apply lets Scan cut the text into string fields, then gives each
 * field to a part of the date by the role at the same position. Parts that are not written keep
 * the local date and time of `now`, copied afresh for each form. A written zone makes the result
 * UTC shifted by its offset, otherwise the local zone applies. The tables are built on first use
 * and only read afterwards.
 */
#include "chartle/data/parse_date.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One entry of a lookup table; what `value` means depends on the table.
struct Name {
    const char* name;
    int value;
};

// The values start at 1 because Apply uses 0 for a time without a mark.
constexpr Name kAmPm[] = {{"am", 1}, {"pm", 2}};

constexpr Name kWeekdays[] = {
    {"sun", 0},     {"sunday", 0}, {"mon", 1},       {"monday", 1},   {"tue", 2},
    {"tuesday", 2}, {"wed", 3},    {"wednesday", 3}, {"thu", 4},      {"thursday", 4},
    {"fri", 5},     {"friday", 5}, {"sat", 6},       {"saturday", 6},
};

// Months count from 0, as in tm_mon. Lookup compares whole words, so both the short and the long
// spelling need an entry.
constexpr Name kMonths[] = {
    {"jan", 0},       {"january", 0},   {"feb", 1},       {"february", 1}, {"mar", 2},
    {"march", 2},     {"apr", 3},       {"april", 3},     {"may", 4},      {"jun", 5},
    {"june", 5},      {"jul", 6},       {"july", 6},      {"aug", 7},      {"august", 7},
    {"sep", 8},       {"september", 8}, {"oct", 9},       {"october", 9},  {"nov", 10},
    {"november", 10}, {"dec", 11},      {"december", 11},
};

// Offsets east of UTC in seconds. "edt" is four hours west, its usual meaning.
const std::vector<Name>& Zones() {
    // The list is built once, on the first call, and shared by all later ones.
    static const std::vector<Name> zones = [] {
        std::vector<Name> list = {
            {"gmt", 0},      {"utc", 0},      {"ut", 0},       {"0000", 0},     {"+0000", 0},
            {"-0000", 0},    {"jst", 7200},   {"jdt", 10800},  {"bst", -3600},  {"nst", -12600},
            {"ast", -14400}, {"edt", -14400}, {"est", -18000}, {"cst", -21600}, {"cdt", -18000},
            {"mst", -25200}, {"mdt", -21600}, {"pst", -28800}, {"pdt", -25200}, {"yst", -32400},
            {"ydt", -28800}, {"hst", -36000}, {"hdt", -32400},
        };
        static const char* const kHourNames[] = {
            "0100", "+0100", "-0100", "0200", "+0200", "-0200", "0300", "+0300", "-0300",
            "0400", "+0400", "-0400", "0500", "+0500", "-0500", "0600", "+0600", "-0600",
            "0700", "+0700", "-0700", "0800", "+0800", "-0800", "0900", "+0900", "-0900",
            "1000", "+1000", "-1000", "1100", "+1100", "-1100", "1200", "+1200", "-1200",
        };
        // The names come in threes: bare, plus, minus. Index 5 is "-0200": 5 / 3 + 1 is 2 hours,
        // and 5 % 3 == 2 makes it negative, giving -7200.
        for (int i = 0; i < 36; ++i) {
            int hours = i / 3 + 1;
            list.push_back({kHourNames[i], (i % 3 == 2 ? -hours : hours) * 3600});
        }
        static const char* const kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h",
                                               "i", "k", "l", "m", "n", "o", "p", "q",
                                               "r", "s", "t", "u", "v", "w", "x", "y"};
        for (int i = 0; i < 24; ++i) {
            int hours = i < 12 ? i + 1 : i - 11;
            list.push_back({kLetters[i], -hours * 3600});
        }
        return list;
    }();
    return zones;
}

template <class Table>
bool Lookup(const Table& table, const std::string& word, int& value) {
    // Ignores case but needs the whole word. `value` is left as it was when nothing matches.
    for (const Name& entry : table) {
        if (strcasecmp(entry.name, word.c_str()) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// Says what a scanned field means. Month is a number counted from 1, while MonthName is a word
// looked up in kMonths.
enum Role { Day, MonthName, Month, Year, Hour, Minute, Second, AmPm, Zone, Weekday, Compact };

struct Form {
    const char* pattern;
    // One role per conversion in the pattern, in the same order. Apply uses the role's index on
    // the scanned fields, so an extra role would read past their end.
    std::vector<Role> roles;
    bool midnight;          // no time written: the time of day is 0:00:00
    bool zeroSeconds;       // seconds count as 0 even when written
    bool firstDay = false;  // no day written: the first of the month
    bool iso = false;       // ISO 8601: fractions of a second and a zone may follow
};

// Tried in this order; the first whose every part matches wins.
const std::vector<Form>& Forms() {
    // Scan accepts a match that leaves text over, so order decides the reading. If "%d/%d/%d"
    // stood before the forms with a time, "3/4/2001 10:30" would match it and become midnight. Put
    // a new form ahead of any that would match just its beginning.
    static const std::vector<Form> forms = {
        {"%d %[a-zA-Z] %d %d:%d:%d %[apmAPM] %[^: ]",
         {Day, MonthName, Year, Hour, Minute, Second, AmPm, Zone},
         false,
         false},
        {"%d %[a-zA-Z] %d %d:%d:%d %[^: ]",
         {Day, MonthName, Year, Hour, Minute, Second, Zone},
         false,
         false},
        {"%d %[a-zA-Z] %d %d:%d %[apmAPM] %[^: ]",
         {Day, MonthName, Year, Hour, Minute, AmPm, Zone},
         false,
         false},
        {"%d %[a-zA-Z] %d %d:%d %[^: ]", {Day, MonthName, Year, Hour, Minute, Zone}, false, false},
        {"%d %[a-zA-Z] %d %d:%d:%d %[apmAPM]",
         {Day, MonthName, Year, Hour, Minute, Second, AmPm},
         false,
         false},
        {"%d %[a-zA-Z] %d %d:%d:%d", {Day, MonthName, Year, Hour, Minute, Second}, false, false},
        {"%d %[a-zA-Z] %d %d:%d %[apmAPM]",
         {Day, MonthName, Year, Hour, Minute, AmPm},
         false,
         false},
        {"%d %[a-zA-Z] %d %d:%d", {Day, MonthName, Year, Hour, Minute}, false, false},
        {"%d/%d/%d %d:%d %[apmAPM]", {Month, Day, Year, Hour, Minute, AmPm}, false, true},
        {"%d/%d/%d %d:%d:%d %[apmAPM]",
         {Month, Day, Year, Hour, Minute, Second, AmPm},
         false,
         true},
        {"%d/%d/%d %d:%d", {Month, Day, Year, Hour, Minute}, false, true},
        {"%d/%d/%d %d:%d:%d", {Month, Day, Year, Hour, Minute, Second}, false, true},
        {"%d/%d/%d", {Month, Day, Year}, true, false},
        {"%d-%d-%dT%d:%d:%d", {Year, Month, Day, Hour, Minute, Second}, false, false, false, true},
        {"%d-%d-%dT%d:%d", {Year, Month, Day, Hour, Minute}, false, false, false, true},
        {"%d-%d-%d %d:%d:%d", {Year, Month, Day, Hour, Minute, Second}, false, false, false, true},
        {"%d-%d-%d %d:%d", {Year, Month, Day, Hour, Minute}, false, false, false, true},
        {"%d-%d-%d", {Year, Month, Day}, true, false},
        {"%d/%d", {Month, Day}, true, false},
        {"%d:%d:%d %[apmAPM] %[^: ] %d %[a-zA-Z] %d",
         {Hour, Minute, Second, AmPm, Zone, Day, MonthName, Year},
         false,
         false},
        {"%d:%d:%d %[^: ] %d %[a-zA-Z] %d",
         {Hour, Minute, Second, Zone, Day, MonthName, Year},
         false,
         false},
        {"%d:%d %[apmAPM] %[^: ] %d %[a-zA-Z] %d",
         {Hour, Minute, AmPm, Zone, Day, MonthName, Year},
         false,
         false},
        {"%d:%d %[^: ] %d %[a-zA-Z] %d", {Hour, Minute, Zone, Day, MonthName, Year}, false, false},
        {"%d:%d:%d %[apmAPM] %d %[a-zA-Z] %d",
         {Hour, Minute, Second, AmPm, Day, MonthName, Year},
         false,
         false},
        {"%d:%d:%d %d %[a-zA-Z] %d", {Hour, Minute, Second, Day, MonthName, Year}, false, false},
        {"%d:%d %[apmAPM] %d %[a-zA-Z] %d",
         {Hour, Minute, AmPm, Day, MonthName, Year},
         false,
         false},
        {"%d:%d %d %[a-zA-Z] %d", {Hour, Minute, Day, MonthName, Year}, false, false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d:%d %[apmAPM] %[^: ]",
         {Weekday, Day, MonthName, Year, Hour, Minute, Second, AmPm, Zone},
         false,
         false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d:%d %[^: ]",
         {Weekday, Day, MonthName, Year, Hour, Minute, Second, Zone},
         false,
         false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d %[apmAPM] %[^: ]",
         {Weekday, Day, MonthName, Year, Hour, Minute, AmPm, Zone},
         false,
         false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d %[^: ]",
         {Weekday, Day, MonthName, Year, Hour, Minute, Zone},
         false,
         false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d:%d %[apmAPM]",
         {Weekday, Day, MonthName, Year, Hour, Minute, Second, AmPm},
         false,
         false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d:%d",
         {Weekday, Day, MonthName, Year, Hour, Minute, Second},
         false,
         false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d %[apmAPM]",
         {Weekday, Day, MonthName, Year, Hour, Minute, AmPm},
         false,
         false},
        {"%[a-zA-Z], %d %[a-zA-Z] %d %d:%d",
         {Weekday, Day, MonthName, Year, Hour, Minute},
         false,
         false},
        {"%[a-zA-Z] %[a-zA-Z] %d %d:%d:%d %[apmAPM] %[^: ] %d",
         {Weekday, MonthName, Day, Hour, Minute, Second, AmPm, Zone, Year},
         false,
         false},
        {"%[a-zA-Z] %[a-zA-Z] %d %d:%d:%d %[^: ] %d",
         {Weekday, MonthName, Day, Hour, Minute, Second, Zone, Year},
         false,
         false},
        {"%[a-zA-Z] %[a-zA-Z] %d %d:%d %[apmAPM] %[^: ] %d",
         {Weekday, MonthName, Day, Hour, Minute, AmPm, Zone, Year},
         false,
         false},
        {"%[a-zA-Z] %[a-zA-Z] %d %d:%d %[^: ] %d",
         {Weekday, MonthName, Day, Hour, Minute, Zone, Year},
         false,
         false},
        {"%d %[a-zA-Z] %d", {Day, MonthName, Year}, true, false},
        {"%[a-zA-Z] %d %d", {MonthName, Day, Year}, true, false},
        {"%[a-zA-Z] %d , %d", {MonthName, Day, Year}, true, false},
        {"%[a-zA-Z] %d", {MonthName, Year}, true, false, true},
        {"%[a-zA-Z]", {MonthName}, true, false, true},
        {"%d:%d:%d %[apmAPM]", {Hour, Minute, Second, AmPm}, false, false},
        {"%d:%d:%d", {Hour, Minute, Second}, false, false},
        {"%d:%d %[apmAPM]", {Hour, Minute, AmPm}, false, false},
        {"%d:%d", {Hour, Minute}, false, false},
        {"%d", {Compact}, false, false},
    };
    return forms;
}

bool IsSpace(char c) {
    // The cast matters because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The formatted-scan subset the forms use: white space matches any run of white space, "%d" a
// decimal integer after optional white space, "%[set]" one or more characters of the set, and
// any other character itself. True when every conversion was filled; `end` is then where the
// match ended.
bool Scan(const char* text, const char* pattern, std::vector<std::string>& fields,
          const char*& end) {
    // Apply calls this with one form after another, and a failed match can leave some fields
    // behind, so callers use them only when the result is true.
    fields.clear();
    const char* in = text;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (IsSpace(*p)) {
            while (IsSpace(*in)) ++in;
        } else if (p[0] == '%' && p[1] == 'd') {
            ++p;
            while (IsSpace(*in)) ++in;
            const char* start = in;
            if (*in == '+' || *in == '-') ++in;
            const char* digits = in;
            while (std::isdigit(static_cast<unsigned char>(*in))) ++in;
            // A sign alone is not a number; at least one digit must follow.
            if (in == digits) return false;
            // The field stays text, so leading zeros survive: the Compact role needs to see that
            // "010304" has six characters.
            fields.emplace_back(start, in);
        } else if (p[0] == '%' && p[1] == '[') {
            const char* set = p + 2;
            // The search starts one character in, so a "]" placed first would belong to the set.
            // Each set needs its closing bracket, since the result is used without a null check.
            const char* close = std::strchr(set + 1, ']');
            bool negate = *set == '^';
            if (negate) ++set;
            auto inSet = [&](char c) {
                for (const char* s = set; s < close; ++s) {
                    // In "a-zA-Z" the range a to z is tested first, then `s` skips to its last
                    // letter and the loop goes on at "A". A "-" at the end of a set is an ordinary
                    // character.
                    if (s + 2 < close && s[1] == '-') {
                        if (c >= s[0] && c <= s[2]) return true;
                        s += 2;
                    } else if (*s == c) {
                        return true;
                    }
                }
                return false;
            };
            // The loop tests for the end of the text itself, because a negated set such as "[^: ]"
            // would otherwise accept the terminator and run on.
            const char* start = in;
            while (*in != '\0' && inSet(*in) != negate) ++in;
            if (in == start) return false;
            fields.emplace_back(start, in);
            // The outer loop then steps past the closing bracket.
            p = close;
        } else {
            // At the end of the text this compares the terminator with a pattern character and
            // fails, so `in` never moves beyond it.
            if (*in != *p) return false;
            ++in;
        }
    }
    // Text left over is no failure; Apply looks at it for an ISO zone.
    end = in;
    return true;
}

// A written number, kept well inside the range where the date arithmetic stays exact.
long long Number(const std::string& field) {
    long long value = 0;
    size_t i = (field[0] == '+' || field[0] == '-') ? 1 : 0;
    for (; i < field.size(); ++i) {
        value = value * 10 + (field[i] - '0');
        // Capping at each digit keeps the next multiplication from overflowing, however long the
        // field is.
        if (value > 1000000000LL) value = 1000000000LL;
    }
    return field[0] == '-' ? -value : value;
}

bool IsDigitAt(const char* text) {
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

// What may follow an ISO 8601 time: a fraction of a second, then a zone "Z", "+hh", "+hhmm"
// or "+hh:mm" (or "-"), in seconds east of UTC. False when nothing or no zone follows.
bool IsoZone(const char* rest, int& zone) {
    // The fraction is skipped, not rounded: "10:30:15.75" counts as 15 seconds.
    if (*rest == '.' || *rest == ',') {
        ++rest;
        while (IsDigitAt(rest)) ++rest;
    }
    while (*rest == ' ') ++rest;
    if (*rest == 'Z' || *rest == 'z') {
        zone = 0;
        return true;
    }
    if (*rest != '+' && *rest != '-') return false;
    int sign = *rest == '-' ? -1 : 1;
    ++rest;
    // The second character is read only when the first is a digit, so the test cannot pass the
    // terminator.
    if (!IsDigitAt(rest) || !IsDigitAt(rest + 1)) return false;
    int hours = (rest[0] - '0') * 10 + (rest[1] - '0');
    rest += 2;
    if (*rest == ':') ++rest;
    // Minutes stay 0 when only hours are written. "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and
    // "-05:30" gives -19800.
    int minutes = 0;
    if (IsDigitAt(rest) && IsDigitAt(rest + 1)) minutes = (rest[0] - '0') * 10 + (rest[1] - '0');
    // No zone in use lies more than 14 hours from UTC. After a false result Apply leaves `hasZone`
    // unset and the time is read as local.
    if (hours > 14 || minutes > 59) return false;
    zone = sign * (hours * 3600 + minutes * 60);
    return true;
}

// Two-digit years turn over at 50: 49 becomes 2049, 50 becomes 1950, and 2024 stays as it is.
long long FullYear(long long year) {
    if (year > 1900) return year;
    if (year < 50) return 2000 + year;
    return 1900 + year;
}

// The date of `form` if `text` matches it in every part.
bool Apply(const Form& form, const char* text, struct tm& tm, bool& hasZone, int& zone) {
    std::vector<std::string> fields;
    const char* end = nullptr;
    if (!Scan(text, form.pattern, fields, end)) return false;
    if (form.iso && IsoZone(end, zone)) hasZone = true;
    // Everything starts from `now`, so a bare "10:30" means that time today. The wide type leaves
    // room for the arithmetic, and because Number caps its result, the casts back to int below
    // still fit.
    long long day = tm.tm_mday, month = tm.tm_mon, year = tm.tm_year + 1900LL;
    long long hour = tm.tm_hour, minute = tm.tm_min, second = tm.tm_sec;
    int ampm = 0;
    bool hasTime = false;
    for (size_t i = 0; i < form.roles.size(); ++i) {
        const std::string& field = fields[i];
        int value = 0;
        switch (form.roles[i]) {
            case Day:
                day = Number(field);
                break;
            case Month:
                month = Number(field) - 1;
                break;
            case MonthName:
                // An unknown word rejects the whole form and Parse goes on to the next one.
                if (!Lookup(kMonths, field, value)) return false;
                month = value;
                break;
            case Year:
                year = FullYear(Number(field));
                break;
            case Hour:
                hour = Number(field);
                hasTime = true;
                // A written hour without seconds means second 0, not the current second. This
                // needs Hour to come before Second in each role list, or the written seconds would
                // be wiped.
                second = 0;
                break;
            case Minute:
                minute = Number(field);
                break;
            case Second:
                second = Number(field);
                break;
            case AmPm:
                if (!Lookup(kAmPm, field, ampm)) return false;
                break;
            case Zone:
                // "3 mar 2001 10:30 pm" first matches a form that takes "pm" as its zone. The
                // failed lookup here lets the later form with AmPm have it.
                if (!Lookup(Zones(), field, zone)) return false;
                hasZone = true;
                break;
            case Weekday:
                if (!Lookup(kWeekdays, field, value)) return false;
                // timegm and mktime work the weekday out again from the date, so a written one
                // must be a known name but need not agree with the date.
                tm.tm_wday = value;
                break;
            case Compact: {
                // Six characters YYMMDD and nothing else.
                size_t length = std::strlen(text);
                while (length > 0 && IsSpace(text[length - 1])) --length;
                if (length != 6 || field.size() != 6) return false;
                // "010304" is 10304: day 4, month 103 % 100 - 1 = 2 for March, year 1 and so 2001.
                long long n = Number(field);
                day = n % 100;
                month = (n / 100) % 100 - 1;
                year = FullYear(n / 10000);
                // The range check keeps other six-digit numbers out: 123456 would have day 56.
                if (day < 1 || day > 31 || month < 0 || month > 11) return false;
                break;
            }
        }
    }
    // Without this "April 2001" would take today's day, and on the 31st it would roll over into
    // May.
    if (form.firstDay) day = 1;
    if (form.midnight) {
        hour = minute = second = 0;
    } else if (form.zeroSeconds) {
        second = 0;
    }
    // 12 am is hour 0 and 12 pm stays 12, while 1 pm becomes 13. Without a mark the hour is taken
    // as written.
    if (!form.midnight && hasTime && ampm == 1 && hour == 12) hour = 0;
    if (!form.midnight && hasTime && ampm == 2 && hour != 12) hour += 12;
    // Outside the Compact role no ranges are checked; timegm and mktime carry the excess over, so
    // 31 April becomes 1 May.
    tm.tm_mday = static_cast<int>(day);
    tm.tm_mon = static_cast<int>(month);
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_hour = static_cast<int>(hour);
    tm.tm_min = static_cast<int>(minute);
    tm.tm_sec = static_cast<int>(second);
    return true;
}

int64_t Parse(const char* text, time_t now, bool loneMonthIsDate) {
    if (text == nullptr) return -1;
    while (*text == ' ' || *text == '\t') ++text;
    struct tm base;
    localtime_r(&now, &base);
    const std::vector<Form>& forms = Forms();
    for (size_t i = 0; i < forms.size(); ++i) {
        struct tm tm = base;
        bool hasZone = false;
        int zone = 0;
        if (!Apply(forms[i], text, tm, hasZone, zone)) continue;
        // The search stops here with "no date", so a column of month names is not taken for dates.
        // The comparison repeats the form's pattern text, and the two must change together.
        if (!loneMonthIsDate && std::strcmp(forms[i].pattern, "%[a-zA-Z]") == 0) return -1;
        // Read as standard time first; in daylight saving time the clock stands an hour on.
        tm.tm_isdst = 0;
        time_t seconds;
        if (hasZone) {
            seconds = timegm(&tm);
            // -1 is also the failure value, so the last second before 1970 cannot be told from an
            // error.
            if (seconds == -1) return -1;
            // East counts as positive, so the offset is taken away: 10:00 at +0200 is 08:00 UTC.
            return static_cast<int64_t>(seconds) - zone;
        }
        seconds = mktime(&tm);
        if (seconds == -1) return -1;
        // mktime took noon in July as standard time, which is 13:00 on the summer clock, and set
        // tm_isdst to say so. Taking the hour off gives back the noon that was written.
        if (tm.tm_isdst > 0) seconds -= 3600;
        return seconds;
    }
    return -1;
}

}  // namespace

// Passing `now` fixes the missing parts, so the result does not depend on the moment of the call.
int64_t ParseDate(const char* text, time_t now) {
    return Parse(text, now, true);
}

// Missing parts come from the clock, so "10:30" gives a different result tomorrow.
int64_t ParseDate(const char* text) {
    return Parse(text, time(nullptr), true);
}

// DetectType accepts only results above 0 from this, so dates before 1970 do not make a date
// column.
int64_t ParseDateForDetection(const char* text) {
    return Parse(text, time(nullptr), false);
}
