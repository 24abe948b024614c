#pragma once

#include <cstdint>
#include <string>

#include "pagepull/ssl/x509/der.h"

// UTCTime content (YYMMDDhhmm[ss]Z or YYMMDDhhmm[ss]+-hhmm) to seconds since 1970-01-01 UTC;
// YY 50 to 99 is 1950 to 1999, 00 to 49 is 2000 to 2049 (a date before 1970 does not decode).
int decodeUtcTime(const DerElement& time, uint32_t* seconds);

// GeneralizedTime content (YYYYMMDDhhmmssZ) to seconds since 1970-01-01 UTC, held within the
// 32-bit scale.
int decodeGeneralizedTime(const DerElement& time, uint32_t* seconds);

// "2026-01-03 01:38:48 UTC", for messages.
std::string timeText(uint32_t seconds);
