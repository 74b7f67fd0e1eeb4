#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace quilven::update
{
/** Gives up a connection that has not been made after this long, and a reply that has been
    silent for this long. */
constexpr int connectionTimeoutMs = 3000;

/** Redirections followed before the last reply counts as the answer. */
constexpr int redirectsFollowed = 5;

/** One form POST of a URL's parameters whose reply is judged by its status line alone; the
    body of the reply is never read. Each platform sends it through its own networking
    (StatusRequest_<platform>.cpp), with the time-outs and redirections above and with the
    server's certificate verified. */
class StatusRequest
{
public:
    static std::unique_ptr<StatusRequest> create (const juce::URL& request);

    virtual ~StatusRequest() = default;

    /** Sends the request and blocks until the reply's status line and headers have arrived.
        Nothing for a refused or timed-out connection, a refused certificate, a silent server
        and a cancelled request. Called once. */
    virtual std::optional<int> send() = 0;

    /** From any thread, at any time: a send() in progress returns soon after, and one not yet
        begun returns at once. Never waits for the network. */
    virtual void cancel() = 0;
};
} // namespace quilven::update
