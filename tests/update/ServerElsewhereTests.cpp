// The update check against the reference server, which the test script runs outside this process
// (on the Linux side, for the Windows build under Wine), its addresses in the environment:
// QUILVEN_TEST_UPDATE_SERVER answers 202 to version 1.0.0, QUILVEN_TEST_UNTRUSTED_SERVER serves
// HTTPS with a self-signed certificate. A silent server and redirections are played by servers
// inside this process.

#include "support/LoopbackServer.h"
#include "support/UpdateChecks.h"
#include "update/MakerSite.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace update = quilven::update;

namespace
{
juce::String serverAddress (const char* variable)
{
    return juce::SystemStats::getEnvironmentVariable (variable, {});
}

update::Flag startCheckAgainst (const juce::String& address, bool flagBefore)
{
    quilven::maker::overrideForTests (address, {});
    auto flag = std::make_shared<std::atomic<bool>> (flagBefore);
    update::startCheck (flag, quilven::maker::updateRequest (JucePlugin_VersionString));
    quilven::maker::overrideForTests ({}, {});
    return flag;
}
} // namespace

TEST (UpdateCheckAcrossProcesses, TheServersAreNamed)
{
    for (const char* variable : { "QUILVEN_TEST_UPDATE_SERVER", "QUILVEN_TEST_UNTRUSTED_SERVER" })
        EXPECT_TRUE (serverAddress (variable).startsWith ("http")) << variable << " is not set";
}

TEST (UpdateCheckAcrossProcesses, A202MeansNewerAndAnUntrustedCertificateChangesNothing)
{
    const auto newer = startCheckAgainst (serverAddress ("QUILVEN_TEST_UPDATE_SERVER"), false);
    const auto untrusted = startCheckAgainst (serverAddress ("QUILVEN_TEST_UNTRUSTED_SERVER"), false);
    quilven::test::waitForUpdateChecks();

    EXPECT_EQ (update::checksInFlight(), 0);
    EXPECT_TRUE (newer->load());
    EXPECT_FALSE (untrusted->load()) << "the self-signed server would have answered 202";
}

TEST (UpdateCheckAcrossProcesses, ASilentServerIsGivenUpByTheTimeOutOrAtOnceWhenShuttingDown)
{
    // Accepts and never answers, not even the TLS handshake.
    quilven::test::LoopbackServer server ([] (const quilven::test::LoopbackServer::Request&) { return std::optional<juce::String>(); });
    const auto silent = "https://127.0.0.1:" + juce::String (server.port());
    const auto started = std::chrono::steady_clock::now();
    const auto flag = startCheckAgainst (silent, true);

    // Connected, then silence: the check ends by itself after the 3 s time-out.
    EXPECT_TRUE (quilven::test::waitUntil ([] { return update::checksInFlight() == 0; }, std::chrono::seconds (6)));
    EXPECT_GE (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (2500)) << "no silence was waited for";
    EXPECT_TRUE (flag->load()) << "a silent server changes nothing";

    // Shutting the module down cancels a waiting check without waiting for the time-out.
    startCheckAgainst (silent, false);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto shutdown = std::chrono::steady_clock::now();
    update::cancelAndJoinAllChecks();
    EXPECT_LT (std::chrono::steady_clock::now() - shutdown, std::chrono::milliseconds (2000));
    EXPECT_EQ (update::checksInFlight(), 0);
}

TEST (UpdateCheckAcrossProcesses, FollowsFiveRedirectionsAndNoMore)
{
    using quilven::test::LoopbackServer;

    // Each path /N redirects to /N+1; the first request goes to /quilven_update.php.
    LoopbackServer chain ([] (const LoopbackServer::Request& r)
    {
        const int next = r.path.substring (1).getIntValue() + 1;
        return LoopbackServer::reply (302, "Location: /" + juce::String (next) + "\r\n");
    });
    LoopbackServer answer ([] (const LoopbackServer::Request& r)
    {
        return r.path == "/quilven_update.php" ? LoopbackServer::reply (302, "Location: /moved\r\n")
                                               : LoopbackServer::reply (202);
    });

    const auto newer = startCheckAgainst (answer.address(), false);
    quilven::test::waitForUpdateChecks();
    EXPECT_TRUE (newer->load());
    EXPECT_EQ (answer.requestCount(), 2);

    // One redirection too many fails as the transport does: the flag keeps what it held.
    const auto endless = startCheckAgainst (chain.address(), true);
    quilven::test::waitForUpdateChecks();
    EXPECT_TRUE (endless->load());
    EXPECT_EQ (chain.requestCount(), 6) << "the request and five redirections";
}
