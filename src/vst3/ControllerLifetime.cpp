/*
 * Keeps the framework's edit controller referenced and registered under the address its own
 * messages carry, so that a connection message can be matched only to a live controller of this
 * module. Each lifetime counts, under its own mutex, the components that lent their processor, and
 * remembers whether a terminate is held back. terminate either forwards at once or holds back and
 * cuts off the component handler. The lenderGone that drops the count to zero runs the held
 * terminate, and initialize cancels one still held.
 */
#include "vst3/ControllerLifetime.h"

#include <algorithm>
#include <vector>

namespace quilven::vst3
{
using namespace Steinberg;

namespace
{
/** The live controllers by address. Hosts create and connect instances on their message
    thread, as a rule; the lock keeps a host that does not from tearing the list. */
struct Registry
{
    std::mutex lock;
    // The entries are weak, so the registry never keeps a controller alive. Once the last owner is
    // gone, named finds nothing, even before the destructor removes the entry.
    std::vector<std::pair<std::uintptr_t, std::weak_ptr<ControllerLifetime>>> controllers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

ControllerLifetime::ControllerLifetime (Vst::IEditController& frameworkController, std::uintptr_t frameworkAddress)
    : controller (frameworkController), address (frameworkAddress)
{
    controller.addRef();
}

std::shared_ptr<ControllerLifetime> ControllerLifetime::create (Vst::IEditController& frameworkController,
                                                                std::uintptr_t frameworkAddress)
{
    // Built with new because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<ControllerLifetime> lifetime (new ControllerLifetime (frameworkController, frameworkAddress));
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    r.controllers.emplace_back (frameworkAddress, lifetime);
    return lifetime;
}

ControllerLifetime::~ControllerLifetime()
{
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> hold (r.lock);
        r.controllers.erase (std::remove_if (r.controllers.begin(), r.controllers.end(),
                                             [this] (const auto& entry) { return entry.first == address; }),
                             r.controllers.end());
    }

    controller.release();
}

std::shared_ptr<ControllerLifetime> ControllerLifetime::named (std::int64_t frameworkAddress)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);

    for (const auto& [known, lifetime] : r.controllers)
        if ((std::int64_t) known == frameworkAddress)
            return lifetime.lock();

    return nullptr;
}

void ControllerLifetime::lentProcessorBy()
{
    const std::lock_guard<std::mutex> hold (lock);
    ++lenders;
}

void ControllerLifetime::lenderGone()
{
    bool terminateNow = false;

    {
        const std::lock_guard<std::mutex> hold (lock);
        // With 1 lender and a held terminate, the count drops to 0, the terminate runs and the
        // flag clears. With 2 lenders, the count drops to 1 and the terminate stays held. The
        // controller is called outside the lock.
        terminateNow = --lenders == 0 && terminateHeld;
        terminateHeld = terminateHeld && ! terminateNow;
    }

    if (terminateNow)
        controller.terminate();
}

tresult ControllerLifetime::terminate()
{
    bool held = false;

    {
        const std::lock_guard<std::mutex> hold (lock);
        held = terminateHeld = lenders > 0;
    }

    if (! held)
        return controller.terminate();

    // The held controller loses the host's handler, so it never calls the host again.
    controller.setComponentHandler (nullptr);
    return kResultOk;
}

tresult ControllerLifetime::initialize (FUnknown* context)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Clearing the flag keeps a later lenderGone from terminating a controller that was
        // initialised again.
        terminateHeld = false;
    }

    return controller.initialize (context);
}
} // namespace quilven::vst3
