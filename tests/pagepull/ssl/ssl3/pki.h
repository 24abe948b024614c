#pragma once

// Keys and certificates that Debian's openssl makes for the handshake tests, once per test
// program: a 1024-bit root and leaf (md5WithRSAEncryption, the leaf named localhost), a 512-bit
// temporary key for the export suite and a 512-bit Diffie-Hellman group.

#include "tests/pagepull/ssl/rsa_keys.h"

struct Pki {
    ScratchDir dir;
    OpensslKey rootKey, leafKey, exportKey;
    Bytes rootDer, leafDer;
    Bytes dhPrime, dhGenerator;
};

inline void MakePki(Pki* p) {
    MakeOpensslKey(p->dir, 1024, "root", p->rootKey);
    MakeOpensslKey(p->dir, 1024, "leaf", p->leafKey);
    MakeOpensslKey(p->dir, 512, "export", p->exportKey);
    EXPECT_EQ(RunIn(p->dir,
                    "openssl req -x509 -md5 -key root.pem -out root.crt -subj '/CN=Test Root' "
                    "-days 30 && openssl req -new -key leaf.pem -out leaf.csr "
                    "-subj /CN=localhost && openssl x509 -req -md5 -in leaf.csr -CA root.crt "
                    "-CAkey root.pem -set_serial 2 -out leaf.crt -days 30 && "
                    "openssl x509 -in root.crt -outform DER -out root.cer && "
                    "openssl x509 -in leaf.crt -outform DER -out leaf.cer && "
                    "openssl dhparam -outform DER -out dh.der 1024 && "
                    "openssl dhparam -inform DER -in dh.der -out dh.pem"),
              0);
    p->rootDer = ReadFile(p->dir / "root.cer");
    p->leafDer = ReadFile(p->dir / "leaf.cer");
    std::vector<DerItem> dh = DerMembers(DerMembers(ReadFile(p->dir / "dh.der"))[0].content);
    p->dhPrime = StripLeadingZeros(dh[0].content);
    p->dhGenerator = StripLeadingZeros(dh[1].content);
}

// Made on first use, removed with its folder when the program ends.
inline Pki& SharedPki() {
    static Pki pki;
    static bool made = (MakePki(&pki), true);
    (void)made;
    return pki;
}
