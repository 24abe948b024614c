#pragma once

#include "pagepull/http/secure_open.h"

// The legacy engine's attempt at the target: the SSL 2.0-format hello first and, when the
// server closes the connection on it without a word, an SSL 3.0 ClientHello on a new one. The
// server's certificates are checked against the trusted roots (the "TrustedRoots" file, else the
// built-in roots) and the URL's host. Raises 70 when the trusted roots cannot be read, and what
// a tunnel raises.
LegacyOpen OpenLegacy(const SecureTarget& target);
