// The client here against a server scripted in Python that misbehaves one way at a time: the
// code the handshake ends with and the alert the client puts on the wire.

#include <cstdio>

#include "pagepull/ssl/engine/session_cache.h"
#include "tests/pagepull/ssl/ssl3/endpoint.h"
#include "tests/pagepull/ssl/ssl3/ssl_peer.h"

namespace {

// One way to misbehave, named as the script knows it, with what the client must do about it.
// lastRecord is only the start of the expected line.
struct HostileCase {
    const char* name;
    int result;
    std::string lastRecord;                        // what the client sent last, "TYPE HEX"
    uint8_t clientRefuses = kClientRefusedSuites;  // 0: the client offers every suite
};

// Type 21 is an alert: 02 is the fatal level and the next byte the description, so 022f is
// illegal_parameter. Type 22 with 14000024 is a Finished (0x14) of 0x24 = 36 bytes, an MD5 and a
// SHA-1 hash. Cases about what comes after an anonymous suite is chosen pass 0, because the client
// must have offered that suite to get so far.
const HostileCase kCases[] = {
    {"hello37", errProtocol, "21 022f"},
    {"hello71", errProtocol, "21 022f"},
    {"session-length", errProtocol, "21 022f"},
    {"suite5", errNegotiation, "21 0228"},
    {"version301", errUnsupported, "21 0200"},
    {"compression1", errUnsupported, "21 0200"},
    {"export-signature35", errProtocol, "21 022f"},
    {"second-request", errProtocol, "21 020a"},
    {"anonymous-request", errProtocol, "21 0228", 0},
    {"anonymous-unoffered", errNegotiation, "21 0228"},
    {"early-change-cipher-spec", errProtocol, "21 020a"},
    {"dh-prime16", errProtocol, "21 022f", 0},
    {"dh-value-not-below-prime", errCrypto, "21 0200", 0},
    {"rsa-modulus513", errUnsupported, "21 0200"},
    {"bad-finished", errProtocol, "21 022f"},
    // Accepted: the client answers with its flight and stops at the server's fatal alert.
    {"split-certificate", errFatalAlert, "22 14000024"},
    {"three-in-one", errFatalAlert, "22 14000024"},
};

std::string Hex(const Bytes& bytes) {
    return ToHex(bytes);
}

class HostileServer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServer, EndsWithTheRightCodeAndAlert) {
    const HostileCase& c = GetParam();
    Pki& pki = SharedPki();
    int port = FreeLoopbackPort();
    const char* source = std::getenv("QUARTET_SOURCE_DIR");
    const RsaPrivateKey& key = pki.leafKey.privateKey;
    std::string command = std::string("python3 ") + (source ? source : ".") +
                          "/tests/pagepull/ssl/ssl3/hostile_server.py " + std::to_string(port) +
                          " " + c.name + " " + Hex(pki.leafDer) + " " +
                          ToHex(key.modulus, sizeof key.modulus) + " " +
                          ToHex(key.exponent, sizeof key.exponent) + " " + Hex(pki.rootDer);
    // The script's standard output is the pipe: one line once it listens, then its record of the
    // connection. Connecting only after the first line avoids a race with its start.
    FILE* server = ::popen(command.c_str(), "r");
    char line[1 << 16];
    ASSERT_TRUE(std::fgets(line, sizeof line, server));  // listening
    MemoryCache cache;
    std::string last;
    {
        // The inner scope closes the socket before the rest of the output is read, so a script
        // still waiting on the connection sees its end and the loop below can finish.
        Endpoint client(sideClient, ConnectLoopback(port), cache, "hostile", 81);
        setDisabledSuites(*client.ctx, c.clientRefuses);
        // Planted under the client's own peer id, so that the empty cache at the end shows the
        // failed handshake removed the record, not merely that it stored none.
        cache.records[ToBytes("hostile")] = Bytes(kCachedSessionHeader, 0);
        EXPECT_EQ(runHandshake(*client.ctx), c.result) << c.name;
        EXPECT_EQ(client.ctx->state, stateFailed);
    }
    while (std::fgets(line, sizeof line, server)) last = line;
    EXPECT_EQ(::pclose(server), 0);
    if (!last.empty() && last.back() == '\n') last.pop_back();
    // A prefix compare: for "22 14000024" only the first 11 characters count, and the hash bytes
    // that follow are left out.
    EXPECT_EQ(last.substr(0, c.lastRecord.size()), c.lastRecord) << c.name;
    EXPECT_TRUE(cache.records.empty()) << c.name;
}

// Test names may not hold dashes, so "dh-prime16" becomes "dhprime16".
std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        if (*p != '-') name += *p;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileServer, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
