/*
 * Reads a response from its status line through the empty line that ends the head, leaving the
 * stream at the body for the caller. Malformed, oversized or missing heads are raised as errors,
 * and so is 401. Other statuses are returned, with a message on standard error when a failure is
 * final and `report` is set.
 */
#include "pagepull/http/response_head.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/crc_exception.h"
#include "common/top_level.h"
#include "pagepull/http/settings.h"
#include "pagepull/http/stream_failure.h"

namespace {

const char* SkipBlanks(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

std::string Trim(const char* text) {
    text = SkipBlanks(text);
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1]))) --length;
    return std::string(text, length);
}

// A decimal number between blanks, else -1.
long Length(const char* value) {
    // Requiring a digit first rejects the signs strtol would accept. " 120 " gives 120, while
    // "-5", "12 34" and a number too large for long give -1, which makes CopyBody read until the
    // server closes. `end` is null only when length is -1, and that test comes before its use.
    const char* digits = SkipBlanks(value);
    char* end = nullptr;
    errno = 0;
    long length =
        std::isdigit(static_cast<unsigned char>(*digits)) ? std::strtol(digits, &end, 10) : -1;
    if (length < 0 || errno == ERANGE || *SkipBlanks(end) != '\0') return -1;
    return length;
}

bool HoldsText(const char* value) {
    std::string folded(value);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded.find("text") != std::string::npos;
}

// "HTTP/<version> <status> <reason>": the status, and the reason in `reason`; 0 when the line
// is not a status line.
int ParseStatusLine(const char* line, std::string& reason) {
    const char* slash = std::strchr(line, '/');
    // The slash must directly follow the four letters, so a later slash in some other text does
    // not pass.
    if (slash == nullptr || slash - line != 4 || strncasecmp(line, "HTTP", 4) != 0) return 0;
    char* after = nullptr;
    // strtod serves only to step over the version. For "HTTP/1.1 404 Not Found" it stops before "
    // 404", leaving status 404 and the reason "Not Found".
    std::strtod(slash + 1, &after);
    const char* code = SkipBlanks(after);
    long status = 0;
    while (std::isdigit(static_cast<unsigned char>(*code))) {
        // Digits that could carry the status past INT_MAX are dropped, so the final cast keeps its
        // value.
        if (status < INT_MAX / 10) status = status * 10 + (*code - '0');
        ++code;
    }
    if (*code != '\0') ++code;
    reason = code;
    return static_cast<int>(status);
}

}  // namespace

ResponseHead ReadResponseHead(SocketStream& stream, const std::string& name, bool report) {
    ResponseHead head;
    char* line = nullptr;
    int length = stream.readLine(&line);
    // Secure-layer failures get their own error first; an empty line, a close or another failure
    // that gets past this raises 37.
    RaiseSecureReceiveFailure(length, name);
    if (length <= 0) throw MakeError(37, name);
    head.status = ParseStatusLine(line, head.reason);
    if (head.status <= 0) throw MakeError(36, name);

    long headBytes = length;
    int recognised = 0;
    for (;;) {
        length = stream.readLine(&line);
        if (length == 0) break;
        if (length < 0) RaiseReceiveFailure(length, name);
        headBytes += length;
        // Ignored fields count too, so a server cannot keep the loop running with an endless head.
        if (headBytes > kMaxHeadBytes) throw MakeError(39, name);
        // Once three known fields are found, the rest is still read up to the empty line;
        // otherwise header lines would be taken for the body.
        if (recognised >= 3) continue;
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        std::string field(line, static_cast<size_t>(colon - line));
        const char* value = colon + 1;
        if (strcasecmp(field.c_str(), "Content-Length") == 0) {
            head.contentLength = Length(value);
        } else if (strcasecmp(field.c_str(), "Content-Type") == 0) {
            head.text = HoldsText(value);
        } else if (strcasecmp(field.c_str(), "Location") == 0) {
            head.location = Trim(value);
        } else {
            continue;
        }
        ++recognised;
    }

    // Raised before the redirect and report steps, so a 401 is never returned as a status. The
    // caller can learn from LastTarget() which server asked for credentials.
    if (head.status == 401) {
        stream.discard(-1);
        throw MakeError(31, name);
    }
    // A redirect without a Location is a final answer like any other.
    const bool followed = IsRedirect(head.status) && Settings().follow && !head.location.empty();
    // A redirect about to be followed stays quiet, because its status is not the final answer.
    if (report && !IsSuccess(head.status) && !followed) {
        WriteMessage(stderr, *MakeError(32, head.status, head.reason, name));
    }
    return head;
}
