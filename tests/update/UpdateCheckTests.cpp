/*
 * Tests the update check against servers on the loopback address: a Python reference server run as
 * a child process and in-process loopback servers scripted per test. Most tests point the maker
 * site at a test address, start a check that owns a shared atomic flag, wait until no check is in
 * flight, then restore the site. Only a 202 reply is expected to set the flag true, and other
 * statuses set it false. Transport failures, unverified certificates, silence and cancellation are
 * expected to leave the flag as it was. Each test that overrides the site clears the override
 * before it ends, so later tests see the build's address.
 */
#include "support/LoopbackServer.h"
#include "support/Platform.h"
#include "support/ReferenceUpdateServer.h"
#include "support/UpdateChecks.h"
#include "update/MakerSite.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using quilven::test::LoopbackServer;
namespace update = quilven::update;

namespace
{
/** Runs one check against a server address and waits for it to finish (bounded). */
bool checkAgainst (const juce::String& address, bool flagBefore)
{
    // updateRequest is built after the override, so the request it returns goes to the test
    // address.
    quilven::maker::overrideForTests (address, {});
    auto flag = std::make_shared<std::atomic<bool>> (flagBefore);
    update::startCheck (flag, quilven::maker::updateRequest (JucePlugin_VersionString));
    // Waits for every check in flight, not just this one, and gives up after ten seconds; the flag
    // is read either way.
    quilven::test::waitForUpdateChecks();

    quilven::maker::overrideForTests ({}, {});
    // True after a 202, false after another status, or flagBefore unchanged when the check failed
    // or was never answered.
    return flag->load();
}
} // namespace

TEST (UpdateCheck, ReferenceServerSaysWhetherANewerVersionIsPublished)
{
    struct Case { const char* published; bool newer; };

    // The flag starts at the opposite of the expected answer, so a check that writes nothing
    // fails. For example, published 1.0.0 expects false, so the flag starts true. "2" as published
    // counts as newer than the 1.0.0 the request sends.
    for (const auto c : { Case { "1.1.0", true }, Case { "1.0.1", true }, Case { "2", true },
                          Case { "1.0.0", false }, Case { "0.9.9", false } })
    {
        // A fresh server per case; its destructor kills the child process when the iteration ends.
        quilven::test::ReferenceUpdateServer server (c.published);
        // An empty or unexpected address means the server never printed its listening line, and
        // the test stops here.
        ASSERT_TRUE (server.address.startsWith ("http://127.0.0.1:")) << "reference server did not start";
        EXPECT_EQ (checkAgainst (server.address, ! c.newer), c.newer) << "published " << c.published;
    }
}

// Sends raw HTTP text straight to the reference server and checks only the status code of each
// reply.
TEST (ReferenceUpdateServer, RejectsWhatIsNotAnUpdateRequest)
{
    quilven::test::ReferenceUpdateServer server ("1.1.0");
    ASSERT_TRUE (server.address.isNotEmpty());

    auto post = [] (const juce::String& path, const juce::String& type, const juce::String& body)
    {
        // Content-Length counts the body's UTF-8 bytes, matching what statusFor writes to the
        // socket.
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type
             + "\r\nContent-Length: " + juce::String (body.getNumBytesAsUTF8()) + "\r\n\r\n" + body;
    };
    const juce::String form ("application/x-www-form-urlencoded");

    struct Case { const char* name; juce::String request; int status; };
    // With 1.1.0 published, "v=1.1" is expected to count as equal and get 200. The oversized body
    // is 2002 bytes.
    const Case cases[] = {
        { "update request", post ("/quilven_update.php", form, "v=1.0.0"), 202 },
        { "current version", post ("/quilven_update.php", form, "v=1.1"), 200 },
        { "no version", post ("/quilven_update.php", form, ""), 400 },
        { "not a version", post ("/quilven_update.php", form, "v=1.0.0-beta"), 400 },
        { "two versions", post ("/quilven_update.php", form, "v=1.0.0&v=0.9"), 400 },
        { "another field", post ("/quilven_update.php", form, "v=1.0.0&x=1"), 400 },
        { "not a form", post ("/quilven_update.php", "application/json", "{\"v\":\"1.0.0\"}"), 400 },
        { "body too large", post ("/quilven_update.php", form, "v=" + juce::String::repeatedString ("1", 2000)), 400 },
        { "other path", post ("/update.php", form, "v=1.0.0"), 404 },
        { "GET", "GET /quilven_update.php?v=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (server.statusFor (c.request), c.status) << c.name;
}

TEST (UpdateCheck, NeverTrustsAnUnverifiedCertificate)
{
    // A server with a self-signed certificate that would answer 202: the check must refuse the
    // connection, so nothing changes.
    const juce::TemporaryFile key (".pem"), certificate (".pem");
    juce::ChildProcess openssl;
    ASSERT_TRUE (openssl.start ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                  "-keyout", key.getFile().getFullPathName(),
                                  "-out", certificate.getFile().getFullPathName(),
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" }));
    openssl.waitForProcessToFinish (30000);
    // A failed start or a non-zero exit ends the test before any server is launched.
    ASSERT_EQ (openssl.getExitCode(), 0u);

    // Publishes 9.0, far above the plug-in's version, so a trusted connection would answer 202 and
    // flip the flag that starts false.
    quilven::test::ReferenceUpdateServer server ("9.0", { "--tls-cert", certificate.getFile().getFullPathName(),
                                                          "--tls-key", key.getFile().getFullPathName() });
    ASSERT_TRUE (server.address.startsWith ("https://127.0.0.1:")) << server.address;
    EXPECT_FALSE (checkAgainst (server.address, false));
}

TEST (UpdateCheck, SendsAFormPostOfTheVersion)
{
    // The reply status is irrelevant here; only the recorded request is inspected.
    LoopbackServer server ([] (const LoopbackServer::Request&) { return LoopbackServer::reply (200); });
    checkAgainst (server.address(), false);

    const auto request = server.lastRequest();
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->method, "POST");
    EXPECT_EQ (request->path, "/quilven_update.php");
    EXPECT_EQ (request->body, "v=1.0.0");
    // Header names are looked up in lower case, and startsWith tolerates a charset parameter after
    // the type.
    EXPECT_TRUE (request->headers["content-type"].startsWith ("application/x-www-form-urlencoded"));
}

TEST (UpdateCheck, OnlyStatus202MeansNewerAndTransportFailuresChangeNothing)
{
    struct Case { const char* name; int status; bool before, after; };
    // Each case starts the flag at the opposite of its expected value, so every status must
    // actively write its answer.
    const Case cases[] = {
        { "202 with a body", 202, false, true },
        { "200", 200, true, false },
        { "404", 404, true, false },
        { "500", 500, true, false },
    };

    for (const auto& c : cases)
    {
        LoopbackServer server ([status = c.status] (const LoopbackServer::Request&)
                               { return LoopbackServer::reply (status, {}, "anything at all"); });
        EXPECT_EQ (checkAgainst (server.address(), c.before), c.after) << c.name;
        // Exactly one request per case: the check is expected not to retry.
        EXPECT_EQ (server.requestCount(), 1) << c.name;
    }

    // Nobody listening: the connection is refused and the flag keeps whatever it held.
    const auto refused = LoopbackServer::refusingAddress();
    // With nobody listening, both starting values survive, so a failed connection writes nothing.
    EXPECT_TRUE (checkAgainst (refused, true));
    EXPECT_FALSE (checkAgainst (refused, false));
}

TEST (UpdateCheck, FollowsRedirectsToTheAnswer)
{
    LoopbackServer server ([] (const LoopbackServer::Request& r) -> std::optional<juce::String>
    {
        if (r.path == "/quilven_update.php")
            return LoopbackServer::reply (302, "Location: /moved\r\n");

        return LoopbackServer::reply (202);
    });

    EXPECT_TRUE (checkAgainst (server.address(), false));
    // The original request plus one to /moved.
    EXPECT_EQ (server.requestCount(), 2);
}

TEST (UpdateCheck, ASilentServerNeverBlocksTheCaller)
{
    // A handler returning no value keeps the connection open without ever replying.
    LoopbackServer server ([] (const LoopbackServer::Request&) { return std::optional<juce::String>(); });
    quilven::maker::overrideForTests (server.address(), {});
    auto flag = std::make_shared<std::atomic<bool>> (false);

    const auto started = std::chrono::steady_clock::now();
    update::startCheck (flag, quilven::maker::updateRequest ("1.0.0"));
    const auto returnedAfter = std::chrono::steady_clock::now() - started;
    // Returning within 100 ms while the server stays silent shows the request runs off the calling
    // thread.
    EXPECT_LT (returnedAfter, std::chrono::milliseconds (100));

    // The caller drops its share of the flag at once; the check ends on its own and changes nothing.
    std::weak_ptr<std::atomic<bool>> watch = flag;
    flag.reset();
    // While the check runs, a share of the flag is still held elsewhere, so the atomic outlives
    // the caller's pointer.
    EXPECT_FALSE (watch.expired()) << "the running check keeps the flag alive";

    quilven::test::waitForUpdateChecks();
    EXPECT_EQ (update::checksInFlight(), 0) << "the low-speed time-out ends a silent request";
    // Once the check has ended, its share is released and the flag is destroyed.
    EXPECT_TRUE (watch.expired());
    quilven::maker::overrideForTests ({}, {});
}

TEST (UpdateCheck, CancellingACheckEndsItWithoutWaitingAndLeavesTheOthers)
{
    LoopbackServer silent ([] (const LoopbackServer::Request&) { return std::optional<juce::String>(); });
    quilven::maker::overrideForTests (silent.address(), {});
    auto closing = std::make_shared<std::atomic<bool>> (false);
    auto staying = std::make_shared<std::atomic<bool>> (false);

    update::startCheck (closing, quilven::maker::updateRequest ("1.0.0"));
    update::startCheck (staying, quilven::maker::updateRequest ("1.0.0"));
    // Both requests must have reached the server first, so the cancellation hits a check that is
    // already waiting.
    ASSERT_TRUE (quilven::test::waitUntil ([&] { return silent.requestCount() == 2; }, std::chrono::seconds (2)));

    const auto started = std::chrono::steady_clock::now();
    // A check is singled out by the flag it was started with.
    update::cancelCheck (closing);
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (100)) << "cancelling never waits";

    // Each check's own time-out is 3 s: the cancelled one ends well before, the other one waits on.
    EXPECT_TRUE (quilven::test::waitUntil ([&] { return update::checksInFlight() == 1; }, std::chrono::milliseconds (1500)));
    // Exactly one remains: the other check is untouched by the cancellation.
    EXPECT_EQ (update::checksInFlight(), 1);

    // Waits out the remaining check's own time-out; neither flag changes, since one check was
    // cancelled and the other met silence.
    quilven::test::waitForUpdateChecks();
    EXPECT_FALSE (closing->load());
    EXPECT_FALSE (staying->load());
    quilven::maker::overrideForTests ({}, {});
}

TEST (UpdateCheck, AHostOnAReservedExampleDomainIsNeverAsked)
{
    // Hosts under the reserved .example, example.com and .invalid names are expected to be refused
    // before any thread starts.
    for (const char* address : { "https://www.harvell.example", "https://updates.example.com", "http://a.invalid" })
    {
        auto flag = std::make_shared<std::atomic<bool>> (true);
        update::startCheck (flag, juce::URL (address).getChildURL ("quilven_update.php"));
        EXPECT_EQ (update::checksInFlight(), 0) << address;
        // A use count of 1 right after startCheck shows no thread took a share of the flag.
        EXPECT_EQ (flag.use_count(), 1) << address << ": no thread holds the answer";
        EXPECT_TRUE (flag->load()) << address;
    }
}

TEST (UpdateCheck, ShuttingDownCancelsWaitingChecksAndJoinsTheirThreadsThenChecksStartAgain)
{
    LoopbackServer silent ([] (const LoopbackServer::Request&) { return std::optional<juce::String>(); });
    quilven::maker::overrideForTests (silent.address(), {});

    // Counted before any check starts, so an equal count afterwards shows every check thread was
    // joined.
    const auto threadsBefore = quilven::test::threadsInProcess();
    std::vector<update::Flag> flags { std::make_shared<std::atomic<bool>> (false), std::make_shared<std::atomic<bool>> (true) };

    for (const auto& flag : flags)
        update::startCheck (flag, quilven::maker::updateRequest ("1.0.0"));

    ASSERT_TRUE (quilven::test::waitUntil ([&] { return silent.requestCount() == 2; }, std::chrono::seconds (2)));

    // Each check's own time-out is 3 s: returning well before means they were cancelled.
    const auto started = std::chrono::steady_clock::now();
    update::cancelAndJoinAllChecks();
    // Well under the 3 s time-out, so the checks were cancelled rather than timed out.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (2500));
    EXPECT_EQ (update::checksInFlight(), 0);
    EXPECT_EQ (quilven::test::threadsInProcess(), threadsBefore);
    EXPECT_FALSE (flags[0]->load());
    EXPECT_TRUE (flags[1]->load()) << "a cancelled check changes nothing";

    // Shutting down is not final: a host may enter the module again.
    LoopbackServer newer ([] (const LoopbackServer::Request&) { return LoopbackServer::reply (202); });
    // A check started after the shutdown still runs and gets its answer.
    EXPECT_TRUE (checkAgainst (newer.address(), false));
}

TEST (UpdateCheckDeathTest, AProcessEndingWhileACheckWaitsEndsAtOnce)
{
    // The threadsafe style re-executes the test binary for the child, which suits a process that
    // already runs server threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    LoopbackServer server ([] (const LoopbackServer::Request&) { return std::optional<juce::String>(); });

    // Nothing joins the check's thread at exit (static destruction must not wait for threads),
    // so the process ends at once while the server keeps silent.
    const auto started = std::chrono::steady_clock::now();
    // The child exits 0 only if the server saw the request within 2 s, so the check is waiting
    // when exit is called.
    EXPECT_EXIT (
        {
            quilven::maker::overrideForTests (server.address(), {});
            update::startCheck (std::make_shared<std::atomic<bool>>(), quilven::maker::updateRequest ("1.0.0"));
            const bool asked = quilven::test::waitUntil ([&] { return server.requestCount() == 1; }, std::chrono::seconds (2));
            std::exit (asked ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
    // The whole child must finish within 2.5 s; a child that waited for the check's thread would
    // run past its 3 s time-out.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (2500));
}

TEST (MakerSite, AddressesComeFromTheBuildSetting)
{
    // The site reads back with a trailing slash after the build's website address.
    EXPECT_EQ (quilven::maker::site().toString (true), juce::String (JucePlugin_ManufacturerWebsite) + "/");
    EXPECT_TRUE (quilven::maker::site().toString (true).startsWith ("https://"));

    const auto request = quilven::maker::updateRequest ("1.0.0");
    // toString (false) leaves out the parameters, which are checked separately as one "v" field.
    EXPECT_EQ (request.toString (false), juce::String (JucePlugin_ManufacturerWebsite) + "/quilven_update.php");
    EXPECT_EQ (request.getParameterNames(), juce::StringArray { "v" });
    EXPECT_EQ (request.getParameterValues(), juce::StringArray { "1.0.0" });

    // Kept as text: assigning a URL copies its empty body with memcpy from a null pointer.
    juce::String opened;
    // The second argument receives the URL that openSite opens, and here it records it as text.
    quilven::maker::overrideForTests ("http://127.0.0.1:9", [&opened] (const juce::URL& u) { opened = u.toString (true); });
    quilven::maker::openSite();
    EXPECT_EQ (opened, "http://127.0.0.1:9/");
    quilven::maker::overrideForTests ({}, {});
}
