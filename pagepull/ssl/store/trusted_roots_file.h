#pragma once

#include <string>

#include "pagepull/ssl/x509/server_check.h"

// Adds the certificates of a file, PEM (any number of CERTIFICATE blocks) or DER (one or more
// certificates back to back). false with the reason when the file cannot be read, holds no
// certificate, or one of them does not decode; nothing is added then.
bool loadTrustedRootsFile(const std::string& path, TrustedRoots& trusted, std::string& reason);
