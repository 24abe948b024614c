#pragma once

#include "pagepull/ssl/x509/server_check.h"

// One trust decision per run. The roots of the "TrustedRoots" file when the setting names one,
// for the legacy engine and TLS alike; null when it names none. Read once; raises 70 when the
// file cannot be read.
const TrustedRoots* ConfiguredTrustedRoots();

// The roots the legacy engine trusts: the configured ones, else the built-in roots.
const TrustedRoots& LegacyTrustedRoots();
