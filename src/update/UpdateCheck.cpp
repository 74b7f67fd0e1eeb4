#include "update/UpdateCheck.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace quilven::update
{
namespace
{
constexpr int connectionTimeoutMs = 3000;
constexpr int redirectsFollowed = 5;
constexpr int statusNewerVersion = 202;

/** The checks still running. The threads are detached and run code of this module, so before
    the module goes away (static destruction) their requests are cancelled and they are waited
    for; an editor closing never waits. */
class RunningChecks
{
public:
    static RunningChecks& get()
    {
        static RunningChecks checks;
        return checks;
    }

    ~RunningChecks()
    {
        std::unique_lock<std::mutex> lock (mutex);
        closing = true;

        for (auto* stream : streams)
            stream->cancel();

        finished.wait_for (lock, std::chrono::seconds (5), [this] { return running == 0; });
    }

    /** Counts a check from before its thread starts, so that it is never missed. */
    void starting()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++running;
    }

    void ended()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        --running;
        finished.notify_all();
    }

    /** False once the module is going away: the request is not sent. */
    bool sending (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (closing)
            return false;

        streams.insert (&stream);
        return true;
    }

    void answered (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        streams.erase (&stream);
    }

    int count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return running;
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    std::set<juce::WebInputStream*> streams;
    int running = 0;
    bool closing = false;
};

/** Hosts under the domains reserved for examples stand for a build whose maker address was
    never set: they are not even looked up. */
bool isReservedExampleHost (const juce::URL& url)
{
    const auto host = url.getDomain().toLowerCase();

    for (const char* domain : { "example", "example.com", "example.net", "example.org", "invalid", "test" })
        if (host == domain || host.endsWith (juce::String (".") + domain))
            return true;

    return false;
}

void check (const Flag& flag, const juce::URL& request)
{
    auto& running = RunningChecks::get();

    if (! isReservedExampleHost (request))
    {
        juce::WebInputStream stream (request, true);
        stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (redirectsFollowed);

        if (running.sending (stream))
        {
            if (stream.connect (nullptr) && ! stream.isError())
                flag->store (stream.getStatusCode() == statusNewerVersion);

            running.answered (stream);
        }
    }
    running.ended();
}
} // namespace

void startCheck (Flag newerVersionPublished, juce::URL request)
{
    auto& running = RunningChecks::get();
    running.starting();

    try
    {
        std::thread (check, std::move (newerVersionPublished), std::move (request)).detach();
    }
    catch (...)
    {
        running.ended();
        throw;
    }
}

int checksInFlight()
{
    return RunningChecks::get().count();
}
} // namespace quilven::update
