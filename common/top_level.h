#pragma once

#include <cstdint>
#include <cstdio>

#include "common/crc_exception.h"

// What the programs print for a failure that is not a numbered error.
inline constexpr char kUnknownErrorMessage[] = "ERROR #999: Unknown Error.\n";
inline constexpr int32_t kUnknownErrorNumber = 999;
inline constexpr char kChartleUnexpectedMessage[] = "Unexpected error.\n";
inline constexpr int kChartleUnexpectedExit = 1399;

// Writes the message as it stands (it is never a format pattern a second time), then its
// reason line when it has one.
void WriteMessage(FILE* out, const CRCException& error);

// chartle writes its messages with "%s\n", so a blank line follows each.
void WriteChartleMessage(FILE* out, const CRCException& error);

// chartle: 1300 + the message number.
inline int ChartleExitCode(int32_t number) {
    return 1300 + number;
}

// pagepull: secure-channel codes below -5000 are raised by 8000 first, then the sign goes.
int PagepullExitCode(int32_t number);
