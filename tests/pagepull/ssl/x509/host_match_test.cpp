// Host names against certificates made by Debian's openssl, as RFC 2818 matches them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "pagepull/ssl/x509/host_match.h"
#include "tests/pagepull/ssl/openssl_tool.h"

namespace {

struct HostCase {
    const char* subject;
    const char* altNames;  // empty: no subjectAltName
    const char* host;
    bool named;
};

// A wildcard stands for exactly one label: *.example.com covers a.example.com but neither
// example.com nor a.b.example.com. Without a subjectAltName the last common name decides, but it
// cannot name an address, and *.com and f*.example.com match nothing here. The trailing dot of a
// host is ignored.
const HostCase kCases[] = {
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "a.example.com", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "A.Example.COM", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "example.com", false},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "a.b.example.com", false},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "exact.test", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "cn.example", false},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "127.0.0.1", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "127.0.0.2", false},
    // With a subjectAltName the common name no longer counts.
    {"/CN=name.test", "IP:::1", "name.test", false},
    {"/CN=name.test", "IP:::1", "::1", true},
    {"/CN=name.test", "IP:::1", "0:0::1", true},
    // Addresses are read as the connection reads them, and matched as addresses only.
    {"/CN=cn.example", "IP:127.0.0.1", "127.1", true},
    {"/CN=cn.example", "IP:127.0.0.1", "0x7f.0.0.1", true},
    {"/CN=cn.example", "IP:127.0.0.1", "0177.0.0.1", true},
    {"/CN=cn.example", "DNS:127.1,DNS:127.0.0.1", "127.1", false},
    {"/CN=127.1", "", "127.1", false},
    {"/CN=outer.test/CN=www.inner.test", "", "www.inner.test", true},
    {"/CN=outer.test/CN=www.inner.test", "", "outer.test", false},
    {"/CN=127.0.0.1", "", "127.0.0.1", false},
    {"/CN=*.com", "", "x.com", false},
    {"/CN=f*.example.com", "", "foo.example.com", false},
    {"/CN=localhost", "", "localhost.", true},
};

class HostMatch : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostMatch, AsRfc2818Has) {
    const HostCase& c = GetParam();
    ScratchDir dir;
    // The option is left out altogether when altNames is empty, so that the common name gets its
    // turn.
    std::string extension = *c.altNames ? std::string(" -addext subjectAltName=") + c.altNames : "";
    // The quotes keep the shell from expanding the asterisk in subjects such as /CN=*.com.
    ASSERT_EQ(RunIn(dir, std::string("openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem "
                                     "-outform DER -out c.der -days 2 -subj '") +
                             c.subject + "'" + extension),
              0);
    Bytes der = ReadFile(dir / "c.der");
    Certificate certificate;
    ASSERT_EQ(decodeCertificate(uint32_t(der.size()), der.data(), &certificate), 0);
    EXPECT_EQ(certificateNamesHost(certificate, c.host), c.named) << c.subject << " " << c.host;
    freeCertificate(&certificate);
}

// Test names may hold only letters, digits and underscores and must be unique. The index keeps
// repeated hosts apart: the first row for 127.1, at index 11, becomes case11_127_1.
std::string CaseName(const ::testing::TestParamInfo<HostCase>& info) {
    std::string name = "case" + std::to_string(info.index) + "_";
    for (const char* c = info.param.host; *c; ++c) name += std::isalnum(*c) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostMatch, ::testing::ValuesIn(kCases), CaseName);

// A subjectAltName longer than any fixed list still decides alone; one that cannot be decoded
// makes the certificate name no host at all.
TEST(HostMatch, LongOrBrokenAltNamesLeaveTheCommonNameOut) {
    ScratchDir dir;
    std::string many;
    for (int i = 0; i < 300; ++i) many += (i ? ",DNS:n" : "DNS:n") + std::to_string(i) + ".test";
    ASSERT_EQ(RunIn(dir,
                    "openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem -outform DER "
                    "-out c.der -days 2 -subj /CN=localhost -addext subjectAltName=" +
                        many),
              0);
    Bytes der = ReadFile(dir / "c.der");
    Certificate certificate;
    ASSERT_EQ(decodeCertificate(uint32_t(der.size()), der.data(), &certificate), 0);
    // The common name equals this host and still does not count. The last of the 300 names matches
    // below, so the list is read to its end.
    EXPECT_FALSE(certificateNamesHost(certificate, "localhost"));
    EXPECT_TRUE(certificateNamesHost(certificate, "n299.test"));
    freeCertificate(&certificate);

    // The same certificate with its subjectAltName's SEQUENCE tag spoilt (signature aside).
    Bytes spoilt = der;
    const Bytes oid = {0x06, 0x03, 0x55, 0x1D, 0x11};
    auto at = std::search(spoilt.begin(), spoilt.end(), oid.begin(), oid.end());
    ASSERT_NE(at, spoilt.end());
    auto octets = at + oid.size();
    // Tag and first length byte make 2, and a long form adds its further length bytes. The names
    // take 3190 bytes and their SEQUENCE header 4, so the length is written 82 0c 7a and header is
    // 4.
    size_t header = (octets[1] & 0x80) ? 2 + (octets[1] & 0x7F) : 2;
    // 31 is the tag of a SET. No length changes, so the certificate still decodes, and the damage
    // shows only when a host is looked up.
    octets[header] = 0x31;
    ASSERT_EQ(decodeCertificate(uint32_t(spoilt.size()), spoilt.data(), &certificate), 0);
    EXPECT_FALSE(certificateNamesHost(certificate, "localhost"));
    EXPECT_FALSE(certificateNamesHost(certificate, "n1.test"));
    freeCertificate(&certificate);
}

}  // namespace
