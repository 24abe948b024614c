// The server role's chain file: openssl's certificates behind 3-byte lengths, leaf first,
// become the own chain root first; what follows a bad entry is not loaded.

#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pagepull/ssl/store/certificate_chain_file.h"
#include "pagepull/ssl/store/private_key_file.h"
#include "tests/pagepull/ssl/engine/engine_fixture.h"
#include "tests/pagepull/ssl/pki.h"
#include "tests/pagepull/ssl/ssl3/ssl_peer.h"

namespace {

// Each certificate behind its 3-byte length, in the order given.
Bytes ChainFile(std::initializer_list<const Bytes*> certificates) {
    Bytes out;
    for (const Bytes* der : certificates) {
        // The length goes in big-endian, high byte first: a certificate of 700 bytes (0x2BC) is
        // preceded by 00 02 BC.
        size_t n = der->size();
        out.insert(out.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), der->begin(), der->end());
    }
    return out;
}

// Gives a test a fresh context around a seeded generator and an in-memory cache, and checks on the
// way out that the allocation counter is back at zero, so a chain node the loader leaks or frees
// twice makes the test fail.
class CertificateChainFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter is shared beyond this object, so it is zeroed before the context is made; a
        // leftover from an earlier test would otherwise upset the balance checked in TearDown.
        allocations().outstanding = 0;
        generator_ = SeededGenerator(0x17);
        ctx_ = NewTestContext(ClockTime, generator_, end_, cache_);
    }
    void TearDown() override {
        // What the context holds is released through the context, so its own memory goes last, and
        // the count is right only after both.
        releaseContext(*ctx_);
        std::free(ctx_);
        EXPECT_EQ(allocations().outstanding, 0);
    }
    // Copies the DER bytes out in list order, so a test can compare content and order at once. A
    // null ownChain gives an empty vector.
    std::vector<Bytes> OwnChain() const {
        std::vector<Bytes> chain;
        for (const ChainNode* node = ctx_->ownChain; node != nullptr; node = node->next) {
            chain.emplace_back(node->der.pointer, node->der.pointer + node->der.length);
        }
        return chain;
    }
    // Runs the allocation check on the old context before making the new one, so a leak is
    // reported under the case that follows it, or by the framework's own TearDown for the last
    // case.
    void Reset() {
        TearDown();
        SetUp();
    }
    SslContext* ctx_ = nullptr;
    RandomGenerator generator_;
    SocketEnd end_;
    MemoryCache cache_;
    ScratchDir dir_;
};

TEST_F(CertificateChainFile, LeafFirstFileGivesRootFirstChain) {
    CredentialFiles& f = SharedCredentialFiles();
    WriteFile(dir_ / "certchain", ChainFile({&f.leafDer, &f.middleDer, &f.rootDer}));
    EXPECT_EQ(loadCertificateChain(dir_ / "certchain", *ctx_), 0);
    EXPECT_EQ(OwnChain(), (std::vector<Bytes>{f.rootDer, f.middleDer, f.leafDer}));
}

TEST_F(CertificateChainFile, BadFilesKeepWhatCameBefore) {
    CredentialFiles& f = SharedCredentialFiles();
    const Bytes whole = ChainFile({&f.leafDer, &f.middleDer, &f.rootDer});
    // Well-formed DER, a SEQUENCE holding INTEGER 5, behind a correct length, so the entry can be
    // refused only for not being a certificate.
    const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x05};
    Bytes many;
    for (int i = 0; i < 20; ++i) {
        Bytes one = ChainFile({&f.rootDer});
        many.insert(many.end(), one.begin(), one.end());
    }
    // An entry takes its DER size plus 3 bytes, and the division drops the one that straddles the
    // limit. With a 540-byte root, 10240 / 543 gives 18 whole entries, while the 20 copies come to
    // 10860 bytes.
    const size_t fitting = 10240 / (f.rootDer.size() + 3);
    struct Case {
        const char* name;
        Bytes file;
        bool present;
        int result;
        size_t installed;
    };
    // The last column counts the nodes still installed after the call. A bad entry ends the
    // reading but keeps those before it; root first decodes completely, so all 3 stay and it is
    // the check of the finished chain that fails.
    const Case cases[] = {
        {"absent", {}, false, errIo, 0},
        {"empty: nothing to verify", {}, true, errCertRejected, 0},
        {"entry past the end", Bytes(whole.begin(), whole.end() - 1), true, errBadEncoding, 2},
        {"length cut short", Concat({ChainFile({&f.leafDer}), {0x00, 0x01}}), true, errBadEncoding,
         1},
        {"not a certificate", Concat({ChainFile({&f.leafDer}), ChainFile({&garbage})}), true,
         errBadEncoding, 1},
        {"root first: does not chain", ChainFile({&f.rootDer, &f.middleDer, &f.leafDer}), true,
         errNameMismatch, 3},
        {"more than 10240 bytes", many, true, errBadEncoding, fitting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Cases share one path, so the previous case's file must go, or "absent" would find one.
        std::remove((dir_ / "certchain").c_str());
        if (c.present) WriteFile(dir_ / "certchain", c.file);
        EXPECT_EQ(loadCertificateChain(dir_ / "certchain", *ctx_), c.result);
        EXPECT_EQ(OwnChain().size(), c.installed);
    }
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The engine's server role with the key and chain from the files, against the peer's client
// that trusts only the root.
TEST_F(CertificateChainFile, PeerClientAcceptsTheLoadedKeyAndChain) {
    SKIP_WITHOUT_SSL_PEER();
    CredentialFiles& f = SharedCredentialFiles();
    WriteFile(dir_ / "privateKey", EncryptedKeyFile(dir_, f.leafKey.pem, "server pass", 2048));
    WriteFile(dir_ / "certchain", ChainFile({&f.leafDer, &f.middleDer, &f.rootDer}));
    std::filesystem::copy_file(f.dir / "root.crt", dir_ / "root.crt");
    RsaPrivateKey key;
    ASSERT_EQ(loadPrivateKey(dir_ / "privateKey", "server pass", key), 0);
    setOwnKey(*ctx_, &key);
    ASSERT_EQ(loadCertificateChain(dir_ / "certchain", *ctx_), 0);
    setProtocolSide(*ctx_, sideServer);

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The bind used port 0, which lets the kernel choose a free port; getsockname writes the
    // chosen one back into address for the client's -connect argument.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string request = "xrequest\n", reply = "xreply from the loaded key\n";
    // Both start as failures, so a thread that returns early, or a handshake that goes wrong,
    // cannot leave a 0 for the checks at the end.
    int handshake = 1, write = 1;
    std::thread server([&] {
        pollfd waiting{listener, POLLIN, 0};
        // Waits at most 10 seconds, so a client that never connects cannot hold up the join for
        // good.
        if (::poll(&waiting, 1, 10000) != 1) return;
        // The context was built around end_ in SetUp, so the accepted socket has to be in place
        // before the handshake starts.
        end_.fd = ::accept(listener, nullptr, nullptr);
        handshake = runHandshake(*ctx_);
        Bytes got;
        got.resize(request.size());
        uint32_t wanted = uint32_t(request.size());
        if (handshake == 0 && readData(*ctx_, got.data(), &wanted) == 0) {
            uint32_t size = uint32_t(reply.size());
            write = writeData(*ctx_, reinterpret_cast<const uint8_t*>(reply.data()), &size);
        }
        ::close(end_.fd);
    });
    {
        SslPeer client(dir_.path(),
                       {"s_client", "-connect",
                        "127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "-ssl3", "-cipher",
                        "RC4-MD5", "-CAfile", "root.crt", "-verify", "2", "-verify_return_error"});
        client.Send(request);
        EXPECT_TRUE(client.WaitForOutput(dir_.path(), reply));
    }
    // The thread writes handshake and write without a lock; they may be read only after this join.
    server.join();
    ::close(listener);
    EXPECT_EQ(handshake, 0);
    EXPECT_EQ(write, 0);
    // The client was given just root.crt, so its "0 (ok)" also shows that the server sent the
    // middle certificate needed to link the leaf to that root.
    std::string out = FileText(dir_ / "peer.out");
    EXPECT_NE(out.find("Verify return code: 0 (ok)"), std::string::npos) << out;
}

}  // namespace
