#pragma once

#include <string>

#include "pagepull/ssl/x509/certificate.h"

// Whether the certificate names the host as RFC 2818 has it: with a subjectAltName only its DNS
// names, without one the subject's last (most specific) common name; "*" only as the whole
// leftmost label; a host written as an address (read as the connection reads it: "127.1" is
// 127.0.0.1) only against the subjectAltName's IP addresses. No case. A certificate whose
// extensions are refused names no host.
bool certificateNamesHost(const Certificate& certificate, const std::string& host);
