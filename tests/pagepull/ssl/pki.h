#pragma once

// Keys and certificates that Debian's openssl makes for the SSL tests, each set once per test
// program and removed with its folder when the program ends. Certificates are
// md5WithRSAEncryption over 1024-bit keys.

#include <string>
#include <vector>

#include "tests/pagepull/ssl/rsa_keys.h"

// One certificate of a chain: name.pem (its key), name.crt and name.cer (DER) in the folder.
struct ChainLink {
    std::string name;
    std::string subject;
    OpensslKey* key;
    Bytes* der;
};

// The first link is the self-signed root; each next one is signed by the link before it, with
// its place in the chain plus one as serial. A signer below the root is marked as a CA.
inline void MakeChain(const ScratchDir& dir, const std::vector<ChainLink>& links) {
    for (size_t i = 0; i < links.size(); ++i) {
        const ChainLink& link = links[i];
        const std::string& n = link.name;
        MakeOpensslKey(dir, 1024, n, *link.key);
        std::string command;
        if (i == 0) {
            command = "openssl req -x509 -md5 -key " + n + ".pem -out " + n + ".crt -subj '" +
                      link.subject + "' -days 30";
        } else {
            const std::string& signer = links[i - 1].name;
            bool isCa = i + 1 < links.size();
            command = "openssl req -new -key " + n + ".pem -out " + n + ".csr -subj '" +
                      link.subject + "' && " +
                      (isCa ? "printf 'basicConstraints=critical,CA:TRUE\\n' >ca.ext && " : "") +
                      "openssl x509 -req -md5 -in " + n + ".csr -CA " + signer + ".crt -CAkey " +
                      signer + ".pem" + (isCa ? " -extfile ca.ext" : "") + " -set_serial " +
                      std::to_string(i + 1) + " -out " + n + ".crt -days 30";
        }
        command += " && openssl x509 -in " + n + ".crt -outform DER -out " + n + ".cer";
        EXPECT_EQ(RunIn(dir, command), 0);
        *link.der = ReadFile(dir / (n + ".cer"));
    }
}

// For the handshake tests: a root and a leaf named localhost, a 512-bit temporary key for the
// export suite and a 1024-bit Diffie-Hellman group (dh.der, dh.pem).
struct Pki {
    ScratchDir dir;
    OpensslKey rootKey, leafKey, exportKey;
    Bytes rootDer, leafDer;
    Bytes dhPrime, dhGenerator;
};

inline void MakePki(Pki* p) {
    MakeChain(p->dir, {{"root", "/CN=Test Root", &p->rootKey, &p->rootDer},
                       {"leaf", "/CN=localhost", &p->leafKey, &p->leafDer}});
    MakeOpensslKey(p->dir, 512, "export", p->exportKey);
    EXPECT_EQ(RunIn(p->dir,
                    "openssl dhparam -outform DER -out dh.der 1024 && "
                    "openssl dhparam -inform DER -in dh.der -out dh.pem"),
              0);
    std::vector<DerItem> dh = DerMembers(DerMembers(ReadFile(p->dir / "dh.der"))[0].content);
    p->dhPrime = StripLeadingZeros(dh[0].content);
    p->dhGenerator = StripLeadingZeros(dh[1].content);
}

inline Pki& SharedPki() {
    static Pki pki;
    static bool made = (MakePki(&pki), true);
    (void)made;
    return pki;
}

// For the server role's files: a root, an intermediate and a leaf for localhost.
struct CredentialFiles {
    ScratchDir dir;
    OpensslKey rootKey, middleKey, leafKey;
    Bytes rootDer, middleDer, leafDer;
};

inline CredentialFiles& SharedCredentialFiles() {
    static CredentialFiles files;
    static bool made =
        (MakeChain(files.dir, {{"root", "/CN=Test Root", &files.rootKey, &files.rootDer},
                               {"middle", "/CN=Test Middle", &files.middleKey, &files.middleDer},
                               {"leaf", "/CN=localhost", &files.leafKey, &files.leafDer}}),
         true);
    (void)made;
    return files;
}

// The key of pem as the server role's key file holds it: openssl's PKCS #8 form encrypted
// under pbeWithMD5AndDES-CBC, a SEQUENCE after a name.
inline Bytes EncryptedKeyFile(const ScratchDir& dir, const std::string& pem,
                              const std::string& password, int iterations) {
    EXPECT_EQ(
        RunIn(dir,
              "openssl pkcs8 -topk8 -v1 PBE-MD5-DES -provider legacy -provider "
              "default -outform DER -out key.p8 -in '" +
                  pem + "' -passout 'pass:" + password + "' -iter " + std::to_string(iterations)),
        0);
    std::string name = "private-key";
    return Der(0x30,
               Concat({Der(0x04, Bytes(name.begin(), name.end())), ReadFile(dir / "key.p8")}));
}
