#include "update/UpdateCheck.h"

#include "update/ModuleReference.h"
#include "update/StatusRequest.h"

#include <list>
#include <mutex>
#include <thread>

namespace quilven::update
{
namespace
{
constexpr int statusNewerVersion = 202;

/** Checks started and not yet ended. Kept apart from the registry so that asking for it never
    creates the registry. */
std::atomic<int> inFlight { 0 };

/** A check's thread, the request it sends (kept here so that it can be cancelled before the
    thread has begun to send it), and the reference to this module that keeps the thread's code
    mapped until the thread has been joined. */
struct Worker
{
    ModuleReference module;
    const std::atomic<bool>* answer = nullptr; // which asker's check this is, compared only
    std::unique_ptr<StatusRequest> request;
    std::thread thread;
    bool ended = false;
};

/** The threads of the checks. An editor closing never waits for one. They are joined where the
    host still holds the module and no loader lock is held: ended ones when the next check
    starts, all of them (their requests cancelled first) when the host shuts the module down.

    Never from a static destructor: on Windows those run inside DllMain under the loader lock,
    and a thread that must take that lock to end could never be joined there; on Linux the
    dynamic loader's lock is held while destructors run at dlclose, and a thread resolving a
    host name may need it. So a host that unloads the module without shutting it down leaves
    the threads running: each holds a reference to the module, so the system keeps the module's
    code mapped under them, and the registry is never destroyed (it holds threads nobody may
    join any more). The module then stays loaded, idle, until the process ends; unloading does
    not hang and no thread runs in unmapped code. */
class RunningChecks
{
public:
    static RunningChecks& get()
    {
        static auto* checks = new RunningChecks();
        return *checks;
    }

    /** Throws std::system_error if no thread can be started. */
    void start (Flag flag, std::unique_ptr<StatusRequest> request)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        joinEnded();

        auto& worker = workers.emplace_back();
        worker.answer = flag.get();
        worker.request = std::move (request);

        try
        {
            worker.thread = std::thread (&RunningChecks::run, this, std::move (flag), &worker);
        }
        catch (...)
        {
            workers.pop_back();
            throw;
        }

        ++inFlight;
    }

    /** Cancels the waiting checks that answer into this flag; their threads end soon after
        and are joined with the others. */
    void cancel (const std::atomic<bool>* answer)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto& worker : workers)
            if (worker.answer == answer && worker.request != nullptr)
                worker.request->cancel();
    }

    void cancelAndJoinAll()
    {
        std::list<Worker> all;
        {
            const std::lock_guard<std::mutex> lock (mutex);

            for (auto& worker : workers)
                if (worker.request != nullptr)
                    worker.request->cancel();

            all.splice (all.end(), workers);
        }

        for (auto& worker : all)
            worker.thread.join();
    }

private:
    void run (Flag flag, Worker* worker)
    {
        if (const auto status = worker->request->send())
            flag->store (*status == statusNewerVersion);

        flag.reset();

        // The worker, and with it the module's code, stays until this thread has been joined.
        const std::lock_guard<std::mutex> lock (mutex);
        worker->request.reset();
        worker->ended = true;
        --inFlight;
    }

    /** Called with the mutex held. */
    void joinEnded()
    {
        for (auto worker = workers.begin(); worker != workers.end();)
        {
            if (worker->ended)
            {
                worker->thread.join();
                worker = workers.erase (worker);
            }
            else
            {
                ++worker;
            }
        }
    }

    std::mutex mutex;
    std::list<Worker> workers;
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

    RunningChecks::get().start (std::move (newerVersionPublished), StatusRequest::create (request));
}

void cancelCheck (const Flag& newerVersionPublished)
{
    RunningChecks::get().cancel (newerVersionPublished.get());
}

void cancelAndJoinAllChecks()
{
    RunningChecks::get().cancelAndJoinAll();
}

int checksInFlight()
{
    return inFlight.load();
}
} // namespace quilven::update
