#include "update/UpdateCheck.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quilven::update
{
namespace
{
constexpr int connectionTimeoutMs = 3000;
constexpr int redirectsFollowed = 5;
constexpr int statusNewerVersion = 202;

/** Checks started and not yet ended. Kept apart from the registry so that asking for it never
    creates the registry. */
std::atomic<int> inFlight { 0 };

/** One question to the server: the answer's flag and the request, ready to connect. */
struct Check
{
    Flag flag;
    std::unique_ptr<juce::WebInputStream> stream;
};

/** The threads of the checks. An editor closing never waits for one; but they run code of this
    module, so before the module goes away (static destruction) the requests still waiting are
    cancelled and every thread is joined. Threads whose check has ended are joined when the next
    one starts.

    The registry is first made after the first check's stream, and the network layer's own
    statics (which closing a stream still uses) are made with that stream, so they are
    destroyed after the registry. */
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
        std::list<std::thread> all;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            closing = true;

            for (auto* stream : waiting)
                stream->cancel();

            all.swap (threads);
        }

        for (auto& thread : all)
            thread.join();
    }

    /** Throws std::system_error if no thread can be started. */
    void start (std::unique_ptr<Check> check)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        joinEnded();
        threads.emplace_back (&RunningChecks::run, this, check.get());
        check.release();
        ++inFlight;
    }

private:
    void run (Check* started)
    {
        {
            const std::unique_ptr<Check> check (started);
            auto& stream = *check->stream;

            if (sending (stream))
            {
                if (stream.connect (nullptr) && ! stream.isError())
                    check->flag->store (stream.getStatusCode() == statusNewerVersion);

                answered (stream);
            }
        }

        // Past this point the thread touches nothing but the registry, which joins it.
        const std::lock_guard<std::mutex> lock (mutex);
        ended.push_back (std::this_thread::get_id());
        --inFlight;
    }

    /** False once the module is going away: the request is not sent. */
    bool sending (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (closing)
            return false;

        waiting.insert (&stream);
        return true;
    }

    void answered (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        waiting.erase (&stream);
    }

    /** Called with the mutex held. */
    void joinEnded()
    {
        for (const auto id : ended)
        {
            const auto thread = std::find_if (threads.begin(), threads.end(),
                                              [id] (const std::thread& t) { return t.get_id() == id; });
            thread->join();
            threads.erase (thread);
        }

        ended.clear();
    }

    std::mutex mutex;
    std::list<std::thread> threads;
    std::vector<std::thread::id> ended;
    std::set<juce::WebInputStream*> waiting;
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
} // namespace

void startCheck (Flag newerVersionPublished, juce::URL request)
{
    if (isReservedExampleHost (request))
        return;

    auto stream = std::make_unique<juce::WebInputStream> (request, true);
    stream->withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (redirectsFollowed);
    RunningChecks::get().start (std::make_unique<Check> (Check { std::move (newerVersionPublished), std::move (stream) }));
}

int checksInFlight()
{
    return inFlight.load();
}
} // namespace quilven::update
