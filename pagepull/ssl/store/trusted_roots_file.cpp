/*
 * Loads root certificates from a PEM or DER file into a set of trusted roots. The text is first
 * cut into one DER block per certificate, by pemBlocks or derCertificates depending on whether a
 * PEM marker occurs in it. The blocks are then decoded into a local set, which is moved into the
 * caller's only after the last one succeeded.
 */
#include "pagepull/ssl/store/trusted_roots_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "pagepull/ssl/x509/der.h"

namespace {

constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEnd[] = "-----END CERTIFICATE-----";
constexpr size_t kMaxFile = 4 << 20;
// Bounds the element table of the DER path; PEM blocks are limited by the file size alone.
constexpr uint32_t kMaxCertificates = 1024;

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 with white space between the characters and "=" padding at the end.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    uint32_t bits = 0;
    int held = 0;
    bool padded = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        int value = base64Value(c);
        // Only padding and white space may follow the first "=".
        if (value < 0 || padded) return false;
        bits = bits << 6 | uint32_t(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(uint8_t(bits >> held));
        }
    }
    // Two or three characters in the last group leave 4 or 2 spare bits. A single one leaves 6,
    // too few for a byte, so the text was cut off.
    return held < 6;
}

// Text outside the markers is skipped, but one block without an end marker or with bad Base64
// fails the whole file.
bool pemBlocks(const std::string& text, std::vector<std::vector<uint8_t>>& ders) {
    for (size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
        // sizeof counts the terminating zero, hence the minus one.
        at += sizeof kBegin - 1;
        size_t end = text.find(kEnd, at);
        if (end == std::string::npos) return false;
        if (!decodeBase64(text.substr(at, end - at), ders.emplace_back())) return false;
        at = end;
    }
    return true;
}

bool derCertificates(const std::string& text, std::vector<std::vector<uint8_t>>& ders) {
    std::vector<DerElement> elements(kMaxCertificates);
    uint32_t count = kMaxCertificates;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (decodeElements(uint32_t(text.size()), bytes, elements.data(), &count) != 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* end = elements[i].content + elements[i].length;
        // An element gives its content but not where its header starts, so the end of the previous
        // element serves as the start. If the first has a 4-byte header and 600 bytes of content,
        // it covers bytes 0 to 603 and the second starts at 604.
        const uint8_t* start = i == 0 ? bytes : elements[i - 1].content + elements[i - 1].length;
        ders.emplace_back(start, end);
    }
    return true;
}

}  // namespace

bool loadTrustedRootsFile(const std::string& path, TrustedRoots& trusted, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), {});
    // The limit also keeps the size within the 32 bits that derCertificates casts it to.
    if (in.bad() || text.size() > kMaxFile) {
        reason = in.bad() ? std::strerror(errno) : "the file is too large";
        return false;
    }
    std::vector<std::vector<uint8_t>> ders;
    bool pem = text.find(kBegin) != std::string::npos;
    if (!(pem ? pemBlocks(text, ders) : derCertificates(text, ders)) || ders.empty()) {
        reason = "no certificate in PEM or DER form";
        return false;
    }
    TrustedRoots loaded;
    for (size_t i = 0; i < ders.size(); ++i) {
        const std::vector<uint8_t>& der = ders[i];
        // An empty PEM block decodes to no bytes without an error, so it is caught here. The
        // number in the message counts from 1.
        if (der.empty() || addTrustedRoot(loaded, uint32_t(der.size()), der.data()) != 0) {
            reason = "certificate " + std::to_string(i + 1) + " does not decode";
            return false;
        }
    }
    for (auto& root : loaded.roots) trusted.roots.push_back(std::move(root));
    return true;
}
