#include "pagepull/http/tunnel.h"

#include <cstdio>

#include "common/crc_exception.h"
#include "pagepull/http/response_head.h"
#include "pagepull/http/url.h"

void OpenTunnel(SocketStream& stream, const std::string& proxySetting,
                const std::string& targetHost, int targetPort) {
    ParsedUrl proxy = ParseUrl(proxySetting);
    if (stream.open(proxy.host, proxy.port) != 0) throw MakeError(51, proxy.host);
    const std::string authority = Authority(targetHost, targetPort, Scheme::Https);
    int length = std::snprintf(stream.buffer(), static_cast<size_t>(stream.bufferSize()),
                               "CONNECT %s:%d HTTP/1.0\r\nHost:%s\r\n\r\n",
                               Bracketed(targetHost).c_str(), targetPort, authority.c_str());
    if (length < 0 || length >= stream.bufferSize() || stream.writeBuffer(length) < 0) {
        throw MakeError(52, proxy.host);
    }
    ResponseHead answer = ReadResponseHead(stream, proxySetting, false);
    // A refused tunnel is the proxy's final answer: a handshake over the proxy's own reply
    // could only fail, and for a reason that is not the real one.
    if (!IsSuccess(answer.status)) {
        CRCException* error = MakeError(32, answer.status, answer.reason, proxySetting);
        error->number = answer.status;  // the exit code, as for any other final answer
        throw error;
    }
}
