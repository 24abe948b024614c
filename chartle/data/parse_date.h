#pragma once

#include <cstdint>
#include <ctime>

// A written date and time as seconds since 1970 UTC, read in the local time zone unless a
// zone is written; -1 when the text is no date. Parts not written come from `now`.
int64_t ParseDate(const char* text, time_t now);
int64_t ParseDate(const char* text);

// As ParseDate, but a lone month name, which labels a category far more often than it names
// a date, is no date here. Used to decide a column's type.
int64_t ParseDateForDetection(const char* text);
