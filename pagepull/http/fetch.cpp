#include "pagepull/http/fetch.h"

#include <strings.h>

#include <cstdio>
#include <memory>

#include "common/crc_exception.h"
#include "pagepull/http/base64.h"
#include "pagepull/http/legacy_open.h"
#include "pagepull/http/post_body.h"
#include "pagepull/http/progress.h"
#include "pagepull/http/response_head.h"
#include "pagepull/http/secure_open.h"
#include "pagepull/http/settings.h"
#include "pagepull/http/stream_failure.h"
#include "pagepull/streams/socket_stream.h"

namespace {

Origin g_lastTarget;

// Receives hand out whatever has arrived; the output collects it into larger writes. Static,
// as standard output may be flushed as late as the process's exit.
char g_fileBuffer[1 << 16];
char g_stdoutBuffer[1 << 16];

bool IsName(const std::string& text, const char* name) {
    return strcasecmp(text.c_str(), name) == 0;
}

Origin OriginOf(const ParsedUrl& url) {
    return Origin{url.scheme, url.host, url.port};
}

// Control characters and blanks never reach a request line.
std::string EncodeControls(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The URL a redirect's Location leads to from `current`.
std::string RedirectTarget(const ParsedUrl& current, const std::string& location) {
    if (location.find("//") != std::string::npos) return EncodeControls(location);
    std::string url = current.scheme == Scheme::Https ? "https://" : "http://";
    url += Authority(current.host, current.port, current.scheme);
    if (location[0] == '/') return url + EncodeControls(location);
    std::string directory = current.path.substr(0, current.path.find('?'));
    directory.resize(directory.rfind('/') == std::string::npos ? 0 : directory.rfind('/') + 1);
    if (directory.empty() || directory[0] != '/') directory.insert(0, "/");
    return url + directory + EncodeControls(location);
}

// Servers that host several names tell them apart by the Host line.
std::string RequestHead(const std::string& requestPath, const ParsedUrl& target,
                        const FetchRequest& request, const PostBody& body, bool withCredentials) {
    const PagepullSettings& settings = Settings();
    std::string head = (body.file ? "POST " : "GET ") + requestPath + " HTTP/1.0\r\n";
    head += "Host:" + Authority(target.host, target.port, target.scheme) + "\r\n";
    if (withCredentials && !request.user.empty()) {
        head += "Authorization:Basic " + Base64(request.user + ":" + request.password) + "\r\n";
    }
    if (settings.referer) head += "Referer:" + *settings.referer + "\r\n";
    if (settings.accept) head += "Accept:" + *settings.accept + "\r\n";
    if (settings.language) head += "Accept-Language:" + *settings.language + "\r\n";
    if (settings.userAgent) head += "User-Agent:" + *settings.userAgent + "\r\n";
    if (body.file && request.sendLength) {
        head += "Content-length:" + std::to_string(body.size) + "\r\n";
    }
    if (settings.mimeType && !settings.mimeType->empty()) {
        head += "Content-type:" + *settings.mimeType + "\r\n";
    }
    head += "\r\n";
    return head;
}

// The secure stream to the target, directly or through a tunnel of the HTTPS proxy (which
// becomes the HTTP proxy for good when it is empty).
std::unique_ptr<SocketStream> OpenHttps(const std::string& url, const ParsedUrl& target,
                                        float timeout) {
    PagepullSettings& settings = Settings();
    SecureTarget secure{url, target.host, target.port, {}, timeout};
    if (UseProxy(target.host)) {
        if (settings.httpsProxy.empty()) settings.httpsProxy = settings.httpProxy;
        // Credentials in a proxy setting are never sent, so they never show in a message or
        // the verbose line either.
        std::string ignoredUser;
        std::string ignoredPassword;
        secure.proxy = StripCredentials(settings.httpsProxy, ignoredUser, ignoredPassword);
    }
    return OpenSecureStream(ParseSecureProtocols(settings.secureProtocols), secure, OpenLegacy,
                            OpenTls);
}

std::unique_ptr<SocketStream> OpenHttp(const std::string& connectHost, int connectPort,
                                       float timeout, const std::string& targetHost) {
    auto stream = std::make_unique<SocketStream>();
    stream->setTimeout(timeout);
    int opened = stream->open(connectHost, connectPort);
    if (opened != 0) RaiseOpenFailure(opened, connectHost, targetHost);
    ReportVerbose("'" + connectHost + "' over HTTP");
    return stream;
}

// Sends the body, never more than the size announced, unless an early answer stops it.
void SendPostBody(SocketStream& stream, const PostBody& body, ResponseHead& head,
                  const std::string& targetHost) {
    char block[4096];
    long left = body.size;
    while (left > 0) {
        if (head.status == 0 && stream.waitReadable(0) > 0) {
            head = ReadResponseHead(stream, targetHost);
            if (head.status >= 300) return;
        }
        size_t want =
            left < static_cast<long>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
        size_t got = std::fread(block, 1, want, body.file);
        if (std::ferror(body.file)) throw MakeError(43, body.name);
        if (got == 0) break;
        left -= static_cast<long>(got);
        int sent = stream.write(block, static_cast<int>(got));
        if (sent < 0) throw MakeError(15, targetHost);
        if (sent == 0) return;
    }
}

// Copies the body to `out`: `expected` bytes when the head gave a length (a longer body is cut
// there), else until the server closes. The output's own body (`outputPath` set) that ends
// short of its length raises 65.
void CopyBody(SocketStream& stream, FILE* out, const std::string& targetHost,
              const std::string* outputPath, long expected, bool progressShown = false) {
    // Large enough that a fast download costs few receives.
    static char block[1 << 18];
    Progress progress(stderr, progressShown, expected);
    long copied = 0;
    while (expected < 0 || copied < expected) {
        long want = static_cast<long>(sizeof block);
        if (expected >= 0 && expected - copied < want) want = expected - copied;
        int got = stream.readInto(block, static_cast<int>(want));
        if (got < 0) RaiseReceiveFailure(got, targetHost);
        if (got == 0) break;
        size_t written = std::fwrite(block, 1, static_cast<size_t>(got), out);
        if (written != static_cast<size_t>(got)) {
            if (outputPath) throw MakeError(42, *outputPath);
            return;
        }
        copied += got;
        progress.Add(got);
    }
    if (outputPath && copied < expected) throw MakeError(65, targetHost, copied, expected);
}

struct Outcome {
    int result = 0;
    std::string redirect;  // the next URL when the answer was a redirect to follow
};

Outcome Exchange(const std::string& url, const FetchRequest& request, const PostBody& body,
                 const Origin& credentialsFor) {
    const PagepullSettings& settings = Settings();
    ParsedUrl target = ParseUrl(url);
    g_lastTarget = OriginOf(target);
    const std::string& targetHost = target.host;
    const bool secure = target.scheme == Scheme::Https;

    std::string connectHost = target.host;
    int connectPort = target.port;
    std::string requestPath = target.path;
    if (!secure && UseProxy(target.host)) {
        ParsedUrl proxy = ParseUrl(settings.httpProxy);
        connectHost = proxy.host;
        connectPort = proxy.port;
        requestPath = url.find("//") == std::string::npos ? "http://" + url : url;
    }
    // The request line fits in 1024 characters.
    if (requestPath.size() + sizeof "POST  HTTP/1.0\r\n" > 1024) throw MakeError(40, url);

    std::unique_ptr<SocketStream> stream =
        secure ? OpenHttps(url, target, request.timeout)
               : OpenHttp(connectHost, connectPort, request.timeout, targetHost);

    const std::string head = RequestHead(requestPath, target, request, body,
                                         SameOrigin(OriginOf(target), credentialsFor));
    if (stream->write(head.data(), static_cast<int>(head.size())) < 0) throw MakeError(4, url);

    ResponseHead response;
    // Two seconds for an early answer (a refusal, a redirect), so a POST body is not sent for
    // nothing.
    if (stream->waitReadable(2.0f) > 0) response = ReadResponseHead(*stream, targetHost);
    if (body.file && (response.status == 0 || IsSuccess(response.status))) {
        SendPostBody(*stream, body, response, targetHost);
    }
    if (response.status == 0) response = ReadResponseHead(*stream, targetHost);

    if (IsRedirect(response.status) && settings.follow && !response.location.empty()) {
        return Outcome{response.status, RedirectTarget(target, response.location)};
    }
    if (!IsSuccess(response.status)) {
        CopyBody(*stream, stderr, targetHost, nullptr, response.contentLength);
        return Outcome{response.status, {}};
    }
    const std::string& path = request.outputPath;
    if (path.empty() || IsName(path, "$STDOUT")) {
        std::setvbuf(stdout, g_stdoutBuffer, _IOFBF, sizeof g_stdoutBuffer);
        CopyBody(*stream, stdout, targetHost, &path, response.contentLength);
        if (std::fflush(stdout) != 0) throw MakeError(42, path);
        return Outcome{0, {}};
    }
    File out(std::fopen(path.c_str(), "wb"));
    if (!out) throw MakeError(42, path);
    std::setvbuf(out.get(), g_fileBuffer, _IOFBF, sizeof g_fileBuffer);
    CopyBody(*stream, out.get(), targetHost, &path, response.contentLength, request.progress);
    if (std::fclose(out.release()) != 0) throw MakeError(42, path);
    return Outcome{0, {}};
}

}  // namespace

bool SameOrigin(const Origin& a, const Origin& b) {
    return a.scheme == b.scheme && a.port == b.port &&
           strcasecmp(a.host.c_str(), b.host.c_str()) == 0;
}

const Origin& LastTarget() {
    return g_lastTarget;
}

void TakeUrlCredentials(FetchRequest& request) {
    std::string user;
    std::string password;
    request.url = StripCredentials(request.url, user, password);
    if (request.user.empty() && !user.empty()) {
        request.user = user;
        request.password = password;
    }
}

int Fetch(const FetchRequest& request) {
    PostBody body = OpenPostBody(request.postSource);
    std::string url = EncodeControls(request.url);
    const Origin credentialsFor = request.credentialsFor.value_or(OriginOf(ParseUrl(url)));
    for (int redirects = 0;; ++redirects) {
        Outcome outcome = Exchange(url, request, body, credentialsFor);
        if (outcome.redirect.empty()) return outcome.result;
        if (redirects == kMaxRedirects) throw MakeError(38, LastTarget().host);
        // Credentials in a Location are never sent on, not even to a proxy.
        std::string ignoredUser;
        std::string ignoredPassword;
        url = StripCredentials(outcome.redirect, ignoredUser, ignoredPassword);
        // 303 asks for the new page by GET; the others take the POST along.
        if (outcome.result == 303) body = PostBody{};
        if (body.file) body.Rewind();
    }
}
