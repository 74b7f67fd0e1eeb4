#pragma once

// How long the framework's edit controller lives, and which controller a connection message
// from the host may name.
//
// The framework's controller, once a component has lent it its processor (by a direct
// connection, or by the message "JuceVST3EditController" carrying the controller's address that
// the framework sends through a host's connection proxies), listens to that processor's bypass
// parameter, and neither its terminate nor its destructor stops listening. A bypass change that
// reaches the component afterwards (automation in process, a restored state) calls into a
// terminated controller, which dereferences the processor it has dropped, or into freed memory.
// So the controller's terminate is held back, with the controller kept alive, until every
// component that lent it a processor is gone. The host sees the controller terminated at once:
// it is cut off from the host's component handler and never calls the host again.

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace quilven::vst3
{
class ControllerLifetime
{
public:
    /** Takes a reference to the framework's controller, known to the framework's own messages
        by `frameworkAddress`, and registers it under that address. */
    static std::shared_ptr<ControllerLifetime> create (Steinberg::Vst::IEditController& frameworkController,
                                                       std::uintptr_t frameworkAddress);

    /** Unregisters the controller and drops the reference. */
    ~ControllerLifetime();

    ControllerLifetime (const ControllerLifetime&) = delete;
    ControllerLifetime& operator= (const ControllerLifetime&) = delete;

    /** The controller of this module's with this address, as a connection message names it, or
        nothing: an address no live controller of this module has is never handed on. */
    static std::shared_ptr<ControllerLifetime> named (std::int64_t frameworkAddress);

    /** A component lent the controller its processor; the controller lives on until it is gone. */
    void lentProcessorBy();

    /** A component that lent the controller its processor is gone. */
    void lenderGone();

    /** The host terminates the controller: at once, or as soon as the last lender is gone. */
    Steinberg::tresult terminate();

    /** The host initialises the controller (again): a terminate still held back is void. */
    Steinberg::tresult initialize (Steinberg::FUnknown* context);

private:
    ControllerLifetime (Steinberg::Vst::IEditController& frameworkController, std::uintptr_t frameworkAddress);

    Steinberg::Vst::IEditController& controller;
    const std::uintptr_t address;
    std::mutex lock;
    int lenders = 0;
    bool terminateHeld = false;
};
} // namespace quilven::vst3
