#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quartet {

// A host written as an address: 4 bytes of IPv4 or 16 of IPv6, in network order.
struct HostAddress {
    int family = 0;  // AF_INET or AF_INET6
    size_t length = 0;
    uint8_t bytes[16] = {};
};

// How a connection reads a host: with a ":" it is an IPv6 literal; beginning with a digit it is
// an IPv4 address in any form inet_aton(3) takes ("127.1", "0x7f.0.0.1", "0177.0.0.1"), never
// a name to look up. True with the address; false for a name, or for text in an address's
// place that is none (then nothing can be connected to). The connection and the check of the
// server's certificate both read hosts this one way, so the host connected to is the host
// checked.
bool ReadHostAddress(const std::string& host, HostAddress* address);

// Whether the host is written as an address at all (a ":" or a leading digit).
bool WrittenAsAddress(const std::string& host);

}  // namespace quartet
