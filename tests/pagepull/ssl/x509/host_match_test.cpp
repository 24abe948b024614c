// Host names against certificates made by Debian's openssl, as RFC 2818 matches them.

#include <gtest/gtest.h>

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

const HostCase kCases[] = {
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "a.example.com", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "A.Example.COM", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "example.com", false},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "a.b.example.com", false},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "exact.test", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "cn.example", false},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "127.0.0.1", true},
    {"/CN=cn.example", "DNS:*.example.com,DNS:exact.test,IP:127.0.0.1", "127.0.0.2", false},
    {"/CN=name.test", "IP:::1", "name.test", true},
    {"/CN=name.test", "IP:::1", "::1", true},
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
    std::string extension = *c.altNames ? std::string(" -addext subjectAltName=") + c.altNames : "";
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

std::string CaseName(const ::testing::TestParamInfo<HostCase>& info) {
    std::string name = "case" + std::to_string(info.index) + "_";
    for (const char* c = info.param.host; *c; ++c) name += std::isalnum(*c) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostMatch, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
