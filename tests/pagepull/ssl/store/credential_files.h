#pragma once

// The server role's files as Debian's openssl makes them, once per test program: a root, an
// intermediate and a leaf for localhost (1024-bit keys, md5WithRSAEncryption), and the leaf's
// key encrypted under pbeWithMD5AndDES-CBC in the key file's wrapper.

#include "tests/pagepull/ssl/rsa_keys.h"

struct CredentialFiles {
    ScratchDir dir;
    OpensslKey rootKey, middleKey, leafKey;
    Bytes rootDer, middleDer, leafDer;
};

inline void MakeCredentialFiles(CredentialFiles* f) {
    MakeOpensslKey(f->dir, 1024, "root", f->rootKey);
    MakeOpensslKey(f->dir, 1024, "middle", f->middleKey);
    MakeOpensslKey(f->dir, 1024, "leaf", f->leafKey);
    EXPECT_EQ(RunIn(f->dir,
                    "openssl req -x509 -md5 -key root.pem -out root.crt -subj '/CN=Test Root' "
                    "-days 30 && "
                    "openssl req -new -key middle.pem -out middle.csr -subj '/CN=Test Middle' && "
                    "printf 'basicConstraints=critical,CA:TRUE\\n' >ca.ext && "
                    "openssl x509 -req -md5 -in middle.csr -CA root.crt -CAkey root.pem "
                    "-extfile ca.ext -set_serial 2 -out middle.crt -days 30 && "
                    "openssl req -new -key leaf.pem -out leaf.csr -subj /CN=localhost && "
                    "openssl x509 -req -md5 -in leaf.csr -CA middle.crt -CAkey middle.pem "
                    "-set_serial 3 -out leaf.crt -days 30 && "
                    "for c in root middle leaf; do "
                    "openssl x509 -in $c.crt -outform DER -out $c.cer; done"),
              0);
    f->rootDer = ReadFile(f->dir / "root.cer");
    f->middleDer = ReadFile(f->dir / "middle.cer");
    f->leafDer = ReadFile(f->dir / "leaf.cer");
}

inline CredentialFiles& SharedCredentialFiles() {
    static CredentialFiles files;
    static bool made = (MakeCredentialFiles(&files), true);
    (void)made;
    return files;
}

// The key of pem as the key file holds it: openssl's PKCS #8 form, a SEQUENCE after a name.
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

// Each certificate behind its 3-byte length, in the order given.
inline Bytes ChainFile(std::initializer_list<const Bytes*> certificates) {
    Bytes out;
    for (const Bytes* der : certificates) {
        size_t n = der->size();
        out.insert(out.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), der->begin(), der->end());
    }
    return out;
}
