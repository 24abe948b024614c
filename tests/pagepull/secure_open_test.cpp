/*
 * Checks which opener OpenSecureStream picks for each protocol setting, and when it moves from the
 * legacy to the modern one. Two fake openers, Legacy and Modern, log a letter in g_calls instead
 * of touching the network. Open presets the legacy answer in g_legacyAnswer, runs one attempt and
 * folds the call order and any exception into one string, so each case in the table is a single
 * comparison.
 */
#include "pagepull/http/secure_open.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/crc_exception.h"
#include "resources/pagepull_catalogue.h"

namespace {

// Failure results for the fake legacy opener. Both lie below -5000, which makes Legacy attach the
// reason "why".
constexpr int kFatalAlert = -6994;
constexpr int kCertRejected = -6986;

// The order in which the openers were asked, and what the legacy one answers.
std::vector<char> g_calls;
// Open must fill this in before the call, since Legacy reads it when asked.
LegacyOpen g_legacyAnswer;

LegacyOpen Legacy(const SecureTarget&) {
    g_calls.push_back('L');
    LegacyOpen answer;
    // Only the outcome fields are taken from the preset; a successful answer gets a new stream of
    // its own each time.
    answer.result = g_legacyAnswer.result;
    answer.fatalAlert = g_legacyAnswer.fatalAlert;
    answer.closedBeforeServerHello = g_legacyAnswer.closedBeforeServerHello;
    // Results such as kTimeout get no reason here, so the text expected for the time-out case
    // below has to come from the code under test.
    answer.reason = answer.result < -5000 ? "why" : "";
    if (answer.result == 0) answer.stream = std::make_unique<SocketStream>();
    return answer;
}

std::unique_ptr<SocketStream> Modern(const SecureTarget&) {
    g_calls.push_back('M');
    return std::make_unique<SocketStream>();
}

// The openers asked, followed by "!" and the message raised, if any, with its reason line.
std::string Open(SecureProtocols protocols, LegacyOpener legacy, int result, int alert = -1,
                 bool closedEarly = false) {
    // Letters left from the preceding case would otherwise appear in this one's string.
    g_calls.clear();
    g_legacyAnswer.result = result;
    g_legacyAnswer.fatalAlert = alert;
    g_legacyAnswer.closedBeforeServerHello = closedEarly;
    SecureTarget target;
    target.url = "https://srv/";
    target.host = "srv";
    std::string raised;
    try {
        // The returned stream is dropped at once; only the calls made and the exception matter.
        OpenSecureStream(protocols, target, legacy, Modern);
    } catch (CRCException* error) {
        raised = "!" + std::to_string(error->number);
        if (!error->reason.empty()) raised += " (" + error->reason + ")";
    }
    // A fatal alert that ends the attempt gives "L!-6994 (why)"; a fallback that succeeds gives
    // "LM".
    return std::string(g_calls.begin(), g_calls.end()) + raised;
}

TEST(SecureOpenTest, ParsesTheSettingInAnyCase) {
    UseCatalogue(PagepullCatalogue());
    EXPECT_EQ(ParseSecureProtocols("legacy"), SecureProtocols::Legacy);
    EXPECT_EQ(ParseSecureProtocols("Modern"), SecureProtocols::Modern);
    EXPECT_EQ(ParseSecureProtocols("AUTO"), SecureProtocols::Auto);
    // The whole string has to match: the trailing blank in "auto " is enough to raise 64.
    for (const char* bad : {"", "tls", "auto "}) {
        EXPECT_THROW(ParseSecureProtocols(bad), CRCException*) << bad;
        EXPECT_EQ(LastError().number, 64);
    }
}

// Under Auto, fatal alerts 70 and 40 and a close before the server hello lead on to the modern
// opener. Alert 42, a rejected certificate, a time-out and a failed connection are raised without
// a second try. A null legacy opener is error 34 under Legacy, but under Auto the modern one is
// asked directly.
TEST(SecureOpenTest, ChoosesTheStreamBySetting) {
    UseCatalogue(PagepullCatalogue());
    struct Case {
        SecureProtocols protocols;
        LegacyOpener legacy;
        int result, alert;
        bool closedEarly;
        const char* expected;
    } cases[] = {
        {SecureProtocols::Modern, Legacy, 0, -1, false, "M"},
        {SecureProtocols::Legacy, Legacy, 0, -1, false, "L"},
        {SecureProtocols::Legacy, Legacy, kFatalAlert, 70, false, "L!-6994 (why)"},
        {SecureProtocols::Legacy, nullptr, 0, -1, false, "!34"},
        {SecureProtocols::Auto, nullptr, 0, -1, false, "M"},
        {SecureProtocols::Auto, Legacy, 0, -1, false, "L"},
        {SecureProtocols::Auto, Legacy, kFatalAlert, 70, false, "LM"},
        {SecureProtocols::Auto, Legacy, kFatalAlert, 40, false, "LM"},
        {SecureProtocols::Auto, Legacy, -6992, -1, true, "LM"},
        {SecureProtocols::Auto, Legacy, kFatalAlert, 42, false, "L!-6994 (why)"},
        {SecureProtocols::Auto, Legacy, kCertRejected, -1, false, "L!-6986 (why)"},
        {SecureProtocols::Auto, Legacy, SocketStream::kTimeout, -1, false,
         "L!-2 ('srv' did not accept the connection in time)"},
        {SecureProtocols::Auto, Legacy, SocketStream::kConnectFailed, -1, false, "L!3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.protocols, c.legacy, c.result, c.alert, c.closedEarly), c.expected)
            << c.expected;
    }
}

}  // namespace
