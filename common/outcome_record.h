#pragma once

#include <string_view>

#include "common/crc_exception.h"

// Records how a run ended under HKEY_LOCAL_MACHINE\<keyPath>: after a failed run (exit code
// not 0) the string value "Error" holds the last message without its trailing white space;
// after a good run the value is deleted. A key that cannot be opened is skipped. Returns false
// only when the key opened but the value could not be written or deleted.
bool RecordOutcome(std::string_view keyPath, int exitCode, const CRCException& error);

// RecordOutcome, saying on standard error when the record could not be written, so that the
// failure is never hidden; the exit code stays the caller's.
void RecordOutcomeOrSay(std::string_view keyPath, int exitCode, const CRCException& error);
