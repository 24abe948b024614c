// The server role's key file: openssl's encrypted PKCS #8 key in its wrapper, decrypted and
// read into the key record; anything else loads nothing and leaves the record zero.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/store/private_key_file.h"
#include "tests/pagepull/ssl/pki.h"

namespace {

// Runs key files made by openssl through loadPrivateKey and compares both the result code and the
// whole key record, byte for byte. Load dirties the record before the call, so IsZero after a
// failure shows that the loader itself cleared it. Good keys are compared with the record that
// came with the generated key. For the refusals, KeyFilePieces takes a good file apart and puts it
// together again with one element changed, while other variants are plain edits of the file's
// bytes.
bool IsZero(const RsaPrivateKey& key) {
    RsaPrivateKey zero = {};
    return std::memcmp(&key, &zero, sizeof key) == 0;
}

int Load(const std::string& path, const char* password, RsaPrivateKey& key) {
    // The filler also serves the successful loads: a byte the loader did not set would stay 0xAA
    // and fail the comparison with the expected record.
    std::memset(&key, 0xAA, sizeof key);
    return loadPrivateKey(path, password, key);
}

// The pieces of a key file, to build variants of it.
struct KeyFilePieces {
    Bytes name, oid, salt, data;  // whole elements

    // Walks from the wrapper (name, PKCS #8 element) into the PKCS #8 element (algorithm,
    // encrypted data) and on to the algorithm's parameters (salt, iteration count). The indexes
    // are not checked, so the file must be a good one. The count is not kept, because Build takes
    // its own.
    explicit KeyFilePieces(const Bytes& file) {
        std::vector<DerItem> wrapper = DerMembers(DerMembers(file)[0].content);
        std::vector<DerItem> info = DerMembers(wrapper[1].content);
        std::vector<DerItem> algorithm = DerMembers(info[0].content);
        name = wrapper[0].whole;
        oid = algorithm[0].whole;
        salt = DerMembers(algorithm[1].content)[0].whole;
        data = info[1].whole;
    }
    // Builds from the inside out, so the enclosing lengths fit the changed piece. iterations is
    // the bare content of the INTEGER, while encrypted is a whole element with its tag and length.
    Bytes Build(const Bytes& iterations, const Bytes& encrypted) const {
        Bytes params = Der(0x30, Concat({salt, Der(0x02, iterations)}));
        Bytes algorithm = Der(0x30, Concat({oid, params}));
        return Der(0x30, Concat({name, Der(0x30, Concat({algorithm, encrypted}))}));
    }
};

TEST(PrivateKeyFile, ReadsOpensslKeys) {
    CredentialFiles& files = SharedCredentialFiles();
    ScratchDir dir;
    OpensslKey large;
    MakeOpensslKey(dir, 4096, "large", large);
    struct Case {
        const OpensslKey* key;
        int iterations;
    };
    for (Case c : {Case{&files.leafKey, 2048}, Case{&files.leafKey, 1}, Case{&large, 5}}) {
        SCOPED_TRACE(testing::Message() << c.key->privateKey.bits << " bits, " << c.iterations);
        WriteFile(dir / "privateKey", EncryptedKeyFile(dir, c.key->pem, "s3cret", c.iterations));
        RsaPrivateKey key;
        ASSERT_EQ(Load(dir / "privateKey", "s3cret", key), 0);
        EXPECT_EQ(std::memcmp(&key, &c.key->privateKey, sizeof key), 0);
    }
}

TEST(PrivateKeyFile, LoadsNothingFromBadFiles) {
    CredentialFiles& files = SharedCredentialFiles();
    ScratchDir dir;
    const Bytes good = EncryptedKeyFile(dir, files.leafKey.pem, "right", 16);
    // EncryptedKeyFile leaves key.p8 in dir, and the call for the small key below overwrites it,
    // so it has to be read here.
    const Bytes bare = ReadFile(dir / "key.p8");
    // Well under 4096, so the resize below pads the file with zeros and does not cut it.
    ASSERT_LT(good.size(), 1000u);
    const KeyFilePieces pieces(good);
    const Bytes data = DerMembers(pieces.data)[0].content;
    const Bytes count16 = {0x10};
    struct Case {
        const char* name;
        Bytes file;
        bool present;
        const char* password;
        int result;
    };
    Bytes padded = good, trailing = good, badPadding = good;
    padded.resize(4096, 0);
    OpensslKey small;
    MakeOpensslKey(dir, 512, "small", small);
    const Bytes smallKey = EncryptedKeyFile(dir, small.pem, "right", 5);
    // Two zero bytes read as a complete element, tag 0 and length 0, so the file breaks the rule
    // on the number of elements and not the encoding.
    trailing.insert(trailing.end(), {0, 0});
    // The encrypted data ends the file, so this is the last byte of the block before the final
    // one, which CBC XORs into the final plaintext byte. A padding byte of 0x04 becomes 0x14, more
    // than the 8-byte block.
    badPadding[good.size() - 9] ^= 0x10;  // flips the same bit of the last plaintext byte
    // In "not whole blocks" Build makes the lengths fit the shortened data, so just the block size
    // is off. The five-byte count 01 00 00 00 00 is 2^32, one more than 32 bits hold.
    const Case cases[] = {
        {"absent", {}, false, "right", errIo},
        {"empty", {}, true, "right", errIo},
        {"4096 bytes", padded, true, "right", errIo},
        {"a key of 512 bits", smallKey, true, "right", errUnsupported},
        {"an element after the key", trailing, true, "right", errOverflow},
        {"wrong password", good, true, "wrong", errCrypto},
        {"bad padding", badPadding, true, "right", errCrypto},
        {"not whole blocks", pieces.Build(count16, Der(0x04, Bytes(data.begin(), data.end() - 1))),
         true, "right", errCrypto},
        {"truncated", Bytes(good.begin(), good.begin() + 300), true, "right", errBadEncoding},
        {"bare PKCS #8 without the wrapper", bare, true, "right", errBadEncoding},
        {"zero iterations", pieces.Build({0x00}, pieces.data), true, "right", errBadEncoding},
        {"five-byte iteration count", pieces.Build({1, 0, 0, 0, 0}, pieces.data), true, "right",
         errIntegerTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir / "privateKey").c_str());
        if (c.present) WriteFile(dir / "privateKey", c.file);
        RsaPrivateKey key;
        EXPECT_EQ(Load(dir / "privateKey", c.password, key), c.result);
        EXPECT_TRUE(IsZero(key));
    }
    // The rebuilt file itself loads, so each variant fails for its own reason.
    RsaPrivateKey key;
    WriteFile(dir / "privateKey", pieces.Build(count16, pieces.data));
    EXPECT_EQ(Load(dir / "privateKey", "right", key), 0);
}

}  // namespace
