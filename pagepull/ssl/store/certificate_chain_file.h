#pragma once

#include <string>

#include "pagepull/ssl/engine/ssl_context.h"

// The server role's own certificates, read from the working folder.
constexpr char kCertificateChainFile[] = "certchain";

// Reads at most 10240 bytes of entries, each a 3-byte big-endian length and one DER
// certificate, leaf first; each goes to the front of the context's own chain, which so ends
// root first, and the whole chain is then verified. An entry running past the bytes read or a
// certificate that does not decode stops with its code, the ones before it staying installed;
// errIo when the file cannot be read.
int loadCertificateChain(const std::string& path, SslContext& ctx);

// The subject names of the built-in roots, each put at the front of the CA name list.
int addBuiltInCaNames(SslContext& ctx);
