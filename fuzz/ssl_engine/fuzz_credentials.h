#pragma once

// The credentials of the secure engine's fuzz targets, read once from the files in
// credentials/ with the loaders the program uses: a root and, signed by it, a server
// certificate for localhost and a client certificate, 1024-bit keys for both (the server
// role's key file form, password "fuzz"), a 512-bit export key and a 1024-bit
// Diffie-Hellman group. They are test credentials and protect nothing.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/store/dh_params_file.h"
#include "pagepull/ssl/store/private_key_file.h"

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

inline const FuzzCredentials& Credentials() {
    static const FuzzCredentials* loaded = [] {
        auto* c = new FuzzCredentials;
        const std::string folder = QUARTET_FUZZ_CREDENTIALS;
        if (loadPrivateKey(folder + "/server.key", "fuzz", c->serverKey) != 0 ||
            loadPrivateKey(folder + "/client.key", "fuzz", c->clientKey) != 0 ||
            loadPrivateKey(folder + "/export.key", "fuzz", c->exportKey) != 0 ||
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
