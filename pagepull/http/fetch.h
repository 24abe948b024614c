#pragma once

#include <optional>
#include <string>

#include "pagepull/http/url.h"

// Scheme, host and port of a request: credentials belong to one such server.
struct Origin {
    Scheme scheme = Scheme::Http;
    std::string host;
    int port = 80;
};

bool SameOrigin(const Origin& a, const Origin& b);

inline constexpr int kMaxRedirects = 20;

struct FetchRequest {
    std::string url;
    std::string outputPath = "$STDOUT";  // "$STDOUT" (any case) or empty: standard output
    std::string postSource;              // a file, "$STDIN" (any case), or empty for a GET
    std::string user;
    std::string password;
    bool sendLength = true;
    float timeout = 20;
    bool progress = false;  // a progress line on standard error while a body goes to a file
    // The server the credentials are for; the URL's own server when unset. No Authorization
    // goes to any other server, so a redirect elsewhere never carries them along.
    std::optional<Origin> credentialsFor;
};

// Moves "user:password@" of the URL into the request unless a user name is given already; the
// URL keeps no credentials either way, so neither the request line nor a message shows them.
void TakeUrlCredentials(FetchRequest& request);

// One GET or POST, following redirects when Settings().follow is on. Returns 0 when the
// final response was a success (2xx) and its body was written to the output, else the final status
// (whose body went to standard error). Failures are raised as CRCException.
int Fetch(const FetchRequest& request);

// The server the last request went to (the one that answered 401, after a failed Fetch).
const Origin& LastTarget();
