/*
 * Decides whether a certificate speaks for the host a connection asked for. certificateNamesHost
 * normalises the host, reads the extensions, then takes one of three exclusive paths: IP entries
 * for an address, DNS entries when there is a subjectAltName, or the last common name. A failure
 * on one path never falls through to a weaker one. Names are compared as views with explicit
 * lengths, so a zero byte inside a name doesn't cut it short.
 */
#include "pagepull/ssl/x509/host_match.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "pagepull/ssl/x509/der.h"
#include "pagepull/ssl/x509/extensions.h"
#include "platform/network/host_address.h"

namespace {

constexpr uint32_t kCommonName = 20;
constexpr uint8_t kDnsNameTag = 0x82;
constexpr uint8_t kIpAddressTag = 0x87;

// Folds ASCII letters only, so the result doesn't depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool patternMatches(std::string_view pattern, std::string_view host) {
    // Removed before the wildcard tests, so that "*.com." is treated as "*.com" and its final dot
    // can't pass for a second label.
    if (!pattern.empty() && pattern.back() == '.') pattern.remove_suffix(1);
    if (pattern.substr(0, 2) != "*.") return equalNoCase(pattern, host);
    std::string_view rest = pattern.substr(1);
    size_t dot = host.find('.');
    // The wildcard stands for one whole label, and never for most of a top-level domain.
    return dot != 0 && dot != std::string_view::npos &&
           rest.find('.', 1) != std::string_view::npos && equalNoCase(rest, host.substr(dot));
}

struct AltName {
    uint8_t tag;
    std::string_view bytes;
};

// The GeneralNames' entries, which readExtensions has already split once.
std::vector<AltName> altNames(const ByteRange& content) {
    std::vector<AltName> names;
    uint32_t count = 0;
    if (countElements(content.length, content.data, &count) != 0) return names;
    std::vector<DerElement> entries(count);
    if (decodeElements(content.length, content.data, entries.data(), &count) != 0) return names;
    for (const DerElement& entry : entries) {
        names.push_back({entry.tag, {reinterpret_cast<const char*>(entry.content), entry.length}});
    }
    return names;
}

// Each common name replaces the one before, so a subject with CN=a and later CN=b yields b. The
// view is empty when there is none, and it points at the attribute's value rather than a copy.
std::string_view lastCommonName(const Certificate& certificate) {
    std::string_view found;
    for (const Rdn& rdn : certificate.subject.rdns) {
        for (const NameAttribute& attribute : rdn.attributes) {
            if (attribute.type.id == kCommonName) {
                found = {reinterpret_cast<const char*>(attribute.value), attribute.length};
            }
        }
    }
    return found;
}

}  // namespace

bool certificateNamesHost(const Certificate& certificate, const std::string& requested) {
    std::string_view host = requested;
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return false;
    CertificateExtensions extensions;
    // Refused extensions end the search here, so the common name can't stand in for a
    // subjectAltName that failed to decode.
    if (readExtensions(certificate, &extensions) != 0) return false;
    std::vector<AltName> names;
    if (extensions.hasSubjectAltName) names = altNames(extensions.subjectAltNames);
    // An address is read as the connection reads it and matched against addresses only.
    if (quartet::WrittenAsAddress(requested)) {
        quartet::HostAddress address;
        if (!quartet::ReadHostAddress(requested, &address)) return false;
        const std::string_view bytes(reinterpret_cast<const char*>(address.bytes), address.length);
        for (const AltName& name : names) {
            if (name.tag == kIpAddressTag && name.bytes == bytes) return true;
        }
        return false;
    }
    // With a subjectAltName only its names count; the common name only without one.
    if (extensions.hasSubjectAltName) {
        for (const AltName& name : names) {
            if (name.tag == kDnsNameTag && patternMatches(name.bytes, host)) return true;
        }
        // Returns even when the subjectAltName holds no DNS name at all, so the common name isn't
        // consulted.
        return false;
    }
    std::string_view common = lastCommonName(certificate);
    return !common.empty() && patternMatches(common, host);
}
