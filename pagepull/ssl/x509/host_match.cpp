#include "pagepull/ssl/x509/host_match.h"

#include <arpa/inet.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "pagepull/ssl/x509/der.h"

namespace {

constexpr uint8_t kSubjectAltNameOid[] = {0x55, 0x1D, 0x11};
constexpr uint32_t kCommonName = 20;
constexpr uint8_t kDnsNameTag = 0x82;
constexpr uint8_t kIpAddressTag = 0x87;
constexpr uint32_t kMaxAltNames = 256;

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

// The subjectAltName's entries; false when the certificate has none or they do not decode.
bool altNames(const Certificate& certificate, std::vector<AltName>& names) {
    for (const Extension& extension : certificate.extensions) {
        if (extension.oid.length != sizeof kSubjectAltNameOid ||
            std::memcmp(extension.oid.bytes, kSubjectAltNameOid, sizeof kSubjectAltNameOid) != 0) {
            continue;
        }
        DerElement outer;
        uint32_t count = 1;
        if (decodeElements(extension.value.length, extension.value.data, &outer, &count) != 0 ||
            count != 1 || outer.tag != 0x30) {
            return false;
        }
        std::vector<DerElement> entries(kMaxAltNames);
        count = kMaxAltNames;
        if (decodeElements(outer.length, outer.content, entries.data(), &count) != 0) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const auto* bytes = reinterpret_cast<const char*>(entries[i].content);
            names.push_back({entries[i].tag, std::string_view(bytes, entries[i].length)});
        }
        return true;
    }
    return false;
}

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

// The address bytes of an IPv4 or IPv6 literal; empty for a name.
std::string addressOf(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    if (inet_pton(AF_INET, host.c_str(), address) == 1) return std::string(address, address + 4);
    if (inet_pton(AF_INET6, host.c_str(), address) == 1) {
        return std::string(address, address + sizeof(in6_addr));
    }
    return "";
}

}  // namespace

bool certificateNamesHost(const Certificate& certificate, const std::string& requested) {
    std::string_view host = requested;
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return false;
    std::vector<AltName> names;
    bool hasAltNames = altNames(certificate, names);
    std::string address = addressOf(requested);
    if (!address.empty()) {
        for (const AltName& name : names) {
            if (name.tag == kIpAddressTag && name.bytes == address) return true;
        }
        return false;
    }
    bool anyDnsName = false;
    for (const AltName& name : names) {
        if (name.tag != kDnsNameTag) continue;
        anyDnsName = true;
        if (patternMatches(name.bytes, host)) return true;
    }
    if (hasAltNames && anyDnsName) return false;
    std::string_view common = lastCommonName(certificate);
    return !common.empty() && patternMatches(common, host);
}
