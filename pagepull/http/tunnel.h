#pragma once

#include <string>

#include "pagepull/streams/socket_stream.h"

// Opens the plain `stream` to the proxy named by `proxySetting` (host[:port], port 80 by
// default) and asks it for a tunnel to targetHost:targetPort. Raises 51 when the proxy cannot
// be reached and 52 when the request cannot be sent; the proxy's answer is read as a response
// head (an unexpected status is reported with message 32, and the caller goes on regardless).
void OpenTunnel(SocketStream& stream, const std::string& proxySetting,
                const std::string& targetHost, int targetPort);
