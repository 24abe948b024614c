#pragma once

// The credentials of the secure engine's fuzz targets, read once from the files in
// credentials/ with the loaders the program uses: a root and, signed by it, a server
// certificate for localhost and a client certificate, 1024-bit keys for both (the server
// role's key file form, password "fuzz"), a 512-bit export key (an RSAPrivateKey, as that file
// holds no key so small) and a 1024-bit Diffie-Hellman group. They are test credentials and
// protect nothing.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/store/dh_params_file.h"
#include "pagepull/ssl/store/private_key_file.h"
#include "pagepull/ssl/x509/der.h"

struct FuzzCredentials {
    RsaPrivateKey serverKey{}, clientKey{}, exportKey{};
    std::vector<uint8_t> root, server, client, rootName;
    DhParamsFile dh{};
};

inline std::vector<uint8_t> FuzzCredentialFile(const std::string& name) {
    std::ifstream in(std::string(QUARTET_FUZZ_CREDENTIALS) + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty()) std::abort();
    return bytes;
}

// An RSAPrivateKey: a SEQUENCE of a version and the eight numbers, right-aligned in the fields.
inline bool ReadRsaPrivateKey(const std::vector<uint8_t>& der, uint32_t bits, RsaPrivateKey& key) {
    DerElement outer[1], v[9];
    uint32_t count = 1;
    if (decodeElements(uint32_t(der.size()), der.data(), outer, &count) != 0) return false;
    count = 9;
    if (decodeElements(outer[0].length, outer[0].content, v, &count) != 0 || count != 9)
        return false;
    const auto put = [](uint8_t* field, size_t size, const DerElement& e) {
        const uint8_t* bytes = e.content;
        size_t length = e.length;
        while (length > 0 && *bytes == 0) ++bytes, --length;
        if (length > size) return false;
        std::memcpy(field + size - length, bytes, length);
        return true;
    };
    key.bits = bits;
    return put(key.modulus, sizeof key.modulus, v[1]) &&
           put(key.publicExponent, sizeof key.publicExponent, v[2]) &&
           put(key.exponent, sizeof key.exponent, v[3]) &&
           put(key.prime[0], kRsaPrimeLength, v[4]) && put(key.prime[1], kRsaPrimeLength, v[5]) &&
           put(key.primeExponent[0], kRsaPrimeLength, v[6]) &&
           put(key.primeExponent[1], kRsaPrimeLength, v[7]) &&
           put(key.coefficient, kRsaPrimeLength, v[8]);
}

inline const FuzzCredentials& Credentials() {
    static const FuzzCredentials* loaded = [] {
        auto* c = new FuzzCredentials;
        const std::string folder = QUARTET_FUZZ_CREDENTIALS;
        if (loadPrivateKey(folder + "/server.key", "fuzz", c->serverKey) != 0 ||
            loadPrivateKey(folder + "/client.key", "fuzz", c->clientKey) != 0 ||
            !ReadRsaPrivateKey(FuzzCredentialFile("export.der"), 512, c->exportKey) ||
            loadDhParams(folder + "/dh.params", c->dh) != 0) {
            std::abort();
        }
        c->root = FuzzCredentialFile("root.cer");
        c->server = FuzzCredentialFile("server.cer");
        c->client = FuzzCredentialFile("client.cer");
        c->rootName = FuzzCredentialFile("root.name");
        return c;
    }();
    return *loaded;
}

// A key and a chain, root first: the server's with its export key and group, or the client's.
inline void GiveCredentials(SslContext& ctx, bool server) {
    const FuzzCredentials& c = Credentials();
    const std::vector<uint8_t>& own = server ? c.server : c.client;
    setOwnKey(ctx, server ? &c.serverKey : &c.clientKey);
    for (const std::vector<uint8_t>* der : {&c.root, &own}) {
        addOwnCertificate(ctx, uint32_t(der->size()), der->data(), false, false);
    }
    if (!server) return;
    setExportKey(ctx, &c.exportKey);
    DhParams dh = c.dh.params;
    setDhParams(ctx, dh.prime, dh.primeLength, dh.generator, dh.generatorLength);
}

// The server asks for a client certificate issued under the root.
inline void AskForClientCertificate(SslContext& ctx) {
    const FuzzCredentials& c = Credentials();
    setRequestClientCert(ctx, true);
    addCaName(ctx, uint32_t(c.rootName.size()), c.rootName.data());
}
