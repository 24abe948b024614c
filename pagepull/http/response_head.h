#pragma once

#include <string>

#include "pagepull/streams/socket_stream.h"

// The status line and the three headers the exchange cares about.
struct ResponseHead {
    int status = 0;
    long contentLength = -1;  // -1 when absent or not a number
    bool text = false;        // Content-Type holds "text"
    std::string location;     // white space at both ends removed
    std::string reason;       // the status line's text after the status
};

inline bool IsSuccess(int status) {
    return status >= 200 && status <= 299;
}

// The statuses followed with a Location while following is on.
inline bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The longest response head read, in bytes; a longer one is refused (message 39).
inline constexpr long kMaxHeadBytes = 256 * 1024;

// Reads the response head from `stream`; `name` goes into the messages. Raises 37 (no reply),
// 36 (no HTTP status line), 5 (receiving failed), 39 (head too long) and 31 (status 401, after
// reading the rest). A status other than a success (2xx) or a redirect while following them
// prints message 32 to standard error, unless `report` is false, and is returned.
ResponseHead ReadResponseHead(SocketStream& stream, const std::string& name, bool report = true);
