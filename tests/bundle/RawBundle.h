/*
 * Opens the built plug-in module with dlopen and drives it only through the raw VST3 interfaces,
 * as a Linux host does. Module loads the shared object, runs ModuleEntry and takes the factory,
 * plus its IPluginFactory2 and IPluginFactory3 interfaces where offered. RawPlugin creates the
 * factory's first two classes as component and controller, initialises both and connects them to
 * each other. Teardown runs in reverse: a started instance is stopped, the connections are undone,
 * the queried interfaces are released and both objects are terminated. A RawPlugin calls into
 * objects from its Module's factory, so it should end before that Module.
 */
#pragma once

// The plug-in module opened as a host opens it, without the framework's hosting: the module's
// entry points, its factory and the component and controller it hands out.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace quilven::test
{
inline const juce::File bundle { QUILVEN_BUNDLE_PATH };

inline juce::File moduleBinary()
{
    // Only the x86_64 Linux binary inside the bundle is looked up; no other architecture folder is
    // tried.
    return bundle.getChildFile ("Contents/x86_64-linux/Quilven.so");
}

/** The plug-in module opened as a host opens it on Linux. */
struct Module
{
    Module()
    {
        using namespace Steinberg;
        // RTLD_NOW resolves every symbol at load, so an unresolved symbol shows up here as a null
        // handle rather than later, mid-test.
        handle = dlopen (moduleBinary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));

        // If either entry point is missing or ModuleEntry returns false, factory stays null, and
        // every user checks for that.
        if (entry != nullptr && getFactory != nullptr && entry (handle))
            factory = getFactory();

        if (factory != nullptr)
        {
            // A successful queryInterface adds a reference, which the destructor gives back; an
            // interface that is not offered leaves its pointer null.
            factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));
            factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3));
        }
    }

    ~Module()
    {
        using namespace Steinberg;

        // The newer factory interfaces are released before the base one, and ModuleExit runs only
        // after all three.
        for (FUnknown* object : { static_cast<FUnknown*> (factory3), static_cast<FUnknown*> (factory2),
                                  static_cast<FUnknown*> (factory) })
            if (object != nullptr)
                object->release();

        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exit();
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::IPluginFactory2* factory2 = nullptr;
    Steinberg::IPluginFactory3* factory3 = nullptr;
};

/** The same 31 * h + c hash the wrapper derives host parameter IDs with, top bit cleared. */
inline Steinberg::uint32 hostParameterId (const char* id)
{
    // Example: for "ab", h becomes 97, then 31 * 97 + 98 = 3105; unsigned arithmetic wraps on long
    // IDs instead of overflowing.
    Steinberg::uint32 h = 0;

    for (const char* c = id; *c != 0; ++c)
        h = 31 * h + static_cast<Steinberg::uint32> (*c);

    // Clearing the top bit keeps every result within 0 to 0x7fffffff.
    return h & 0x7fffffff;
}

/** An instance as a host builds one from the factory: the component and the controller, both
    initialised and connected directly to each other. */
struct RawPlugin
{
    explicit RawPlugin (Module& module)
    {
        using namespace Steinberg;
        PClassInfo componentClass, controllerClass;

        // Class 0 is taken as the component and class 1 as the controller; their categories are
        // not checked.
        if (module.factory == nullptr || module.factory->getClassInfo (0, &componentClass) != kResultOk
            || module.factory->getClassInfo (1, &controllerClass) != kResultOk)
            return;

        module.factory->createInstance (componentClass.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        module.factory->createInstance (controllerClass.cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));

        if (component == nullptr || controller == nullptr)
            return;

        // Both objects are initialised with no host context.
        component->initialize (nullptr);
        controller->initialize (nullptr);
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));

        // The two objects are connected in both directions, and only when both offer
        // IConnectionPoint.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
    }

    ~RawPlugin()
    {
        // Only an instance that start activated is stopped: processing first, then the component.
        if (processor != nullptr && active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        // Interfaces obtained by queryInterface are released before either object is terminated.
        for (Steinberg::FUnknown* object : { static_cast<Steinberg::FUnknown*> (controllerConnection),
                                             static_cast<Steinberg::FUnknown*> (componentConnection),
                                             static_cast<Steinberg::FUnknown*> (processor) })
            if (object != nullptr)
                object->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    RawPlugin (const RawPlugin&) = delete;
    RawPlugin& operator= (const RawPlugin&) = delete;

    // controllerConnection is not required here.
    bool isComplete() const { return processor != nullptr && controller != nullptr && componentConnection != nullptr; }

    /** Set-up and activation at a rate and block size, as a host starts playback. */
    bool start (double rate, Steinberg::int32 maxBlock)
    {
        using namespace Steinberg;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };

        // setupProcessing must answer kResultTrue, while setActive is compared with kResultOk.
        if (processor->setupProcessing (setup) != kResultTrue || component->setActive (true) != kResultOk)
            return false;

        // active is set as soon as activation succeeds, so the destructor deactivates even when
        // setProcessing then fails.
        active = true;
        return processor->setProcessing (true) == kResultOk;
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    bool active = false;
};
} // namespace quilven::test
