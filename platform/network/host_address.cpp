#include "platform/network/host_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>

namespace quartet {

bool WrittenAsAddress(const std::string& host) {
    return host.find(':') != std::string::npos ||
           (!host.empty() && std::isdigit(static_cast<unsigned char>(host[0])));
}

bool ReadHostAddress(const std::string& host, HostAddress* address) {
    *address = HostAddress();
    if (host.find(':') != std::string::npos) {
        in6_addr six;
        if (inet_pton(AF_INET6, host.c_str(), &six) != 1) return false;
        address->family = AF_INET6;
        address->length = sizeof six;
        std::memcpy(address->bytes, &six, sizeof six);
        return true;
    }
    if (!WrittenAsAddress(host)) return false;
    // inet_aton stops at the first blank and ignores the rest; such a host is no address.
    for (char c : host) {
        if (std::isspace(static_cast<unsigned char>(c))) return false;
    }
    in_addr four;
    if (inet_aton(host.c_str(), &four) == 0) return false;
    address->family = AF_INET;
    address->length = sizeof four;
    std::memcpy(address->bytes, &four, sizeof four);
    return true;
}

}  // namespace quartet
