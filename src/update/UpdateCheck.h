#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The background question to the maker's update server: is a newer version published? */
namespace quilven::update
{
/** The answer, shared by the editor that asked and the thread that asks, so that either may
    go first: the thread never writes into an editor that is gone. */
using Flag = std::shared_ptr<std::atomic<bool>>;

/** Sends `request` as a form POST on a thread of its own (3 s connection time-out, up to
    5 redirects) and sets the flag to whether the server answered 202; a transport failure leaves
    it alone, and so does a host on a domain reserved for examples, which is never looked up.
    The body of the reply is never read. Returns at once and nothing ever waits for the answer
    but cancelAndJoinAllChecks; throws std::system_error if no thread can be started. */
void startCheck (Flag newerVersionPublished, juce::URL request);

/** Cancels the check answering into this flag if it is still waiting, without waiting for its
    thread: for an editor that closes, so that a silent server keeps no thread of it alive. */
void cancelCheck (const Flag& newerVersionPublished);

/** Cancels every check still waiting for its answer and returns once all their threads have
    ended. For the host's shutting down of the module, which comes before unloading it; later
    checks start as usual. */
void cancelAndJoinAllChecks();

/** How many checks are still waiting for their answer. */
int checksInFlight();
} // namespace quilven::update
