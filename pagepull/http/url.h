#pragma once

#include <cstddef>
#include <string>

enum class Scheme { Http = 1, Https = 2 };

inline constexpr size_t kMaxHostLength = 255;
inline constexpr size_t kMaxPathLength = 1023;

struct ParsedUrl {
    std::string host;  // an IPv6 address without its brackets
    int port = 80;
    std::string path = "/";  // query text included
    Scheme scheme = Scheme::Http;
};

// Splits a URL, or a proxy setting written host[:port], into its parts; "user:password@" in
// front of the host is dropped (StripCredentials), also from the messages. Raises 33 (no
// host), 34 (a scheme other than http or https while proxy use is off), 35 (bad port) and 40
// (host or path too long).
ParsedUrl ParseUrl(const std::string& url);

// 1 when the request to `host` goes through the proxy, 0 when it goes directly: proxy use is
// on and the host is not in the bypass list.
int UseProxy(const std::string& host);

int DefaultPort(Scheme scheme);

// The URL without "user:password@" before its host; the two parts, percent-decoded, go to
// `user` and `password` (both empty when the URL has none).
std::string StripCredentials(const std::string& url, std::string& user, std::string& password);

// Overwrites the password of "user:password@" before the URL's host with blanks, in place.
void BlankUrlPassword(char* url);

// An IPv6 address in brackets, any other host as it is.
std::string Bracketed(const std::string& host);

// The host, with ":" and the port when it is not the scheme's default: the Host line's value.
std::string Authority(const std::string& host, int port, Scheme scheme);
