#pragma once

#include <string>

#include "pagepull/ssl/x509/certificate.h"

// Whether the certificate names the host as RFC 2818 has it: the subjectAltName's DNS names when
// it has any, else the subject's last (most specific) common name; "*" only as the whole
// leftmost label; an IP address only against the subjectAltName's IP addresses. No case.
bool certificateNamesHost(const Certificate& certificate, const std::string& host);
