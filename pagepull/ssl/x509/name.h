#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pagepull/ssl/x509/oid.h"

// A distinguished name as encoded: RDNs in order, each a set of attributes. Values point into
// the certificate's bytes.
struct NameAttribute {
    OidRef type;
    uint8_t stringTag = 0;  // DER tag of the value, e.g. 0x13 PrintableString
    uint32_t length = 0;
    const uint8_t* value = nullptr;
};

struct Rdn {
    std::vector<NameAttribute> attributes;
};

struct Name {
    std::vector<Rdn> rdns;
};

// Decodes the content of a Name (the SEQUENCE's content). On failure the name is left empty.
int decodeName(uint32_t length, const uint8_t* bytes, Name* name);

// 0 when both have the same RDNs in order, the attributes of each RDN in any order;
// errNameMismatch otherwise.
int namesEqual(const Name& a, const Name& b);

void freeName(Name* name);

// "CN=Shop, O=Example" in encoded order, for messages: short names for the common attribute
// types, dotted identifiers for the rest; bytes outside printable ASCII as \xNN.
std::string nameText(const Name& name);
