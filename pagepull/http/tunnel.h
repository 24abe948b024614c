#pragma once

#include <string>

#include "pagepull/streams/socket_stream.h"

// Opens the plain `stream` to the proxy named by `proxySetting` (host[:port], port 80 by
// default) and asks it for a tunnel to targetHost:targetPort. Raises 51 when the proxy cannot
// be reached and 52 when the request cannot be sent; the proxy's answer is read as a response
// head, and a status other than 2xx raises message 32 with the status as the error's number.
void OpenTunnel(SocketStream& stream, const std::string& proxySetting,
                const std::string& targetHost, int targetPort);
