#pragma once

// The plug-in module opened as a host opens it, without the framework's hosting: the module's
// entry points, its factory and the component and controller it hands out.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

#include "support/Platform.h"


namespace quilven::test
{
inline const juce::File bundle { QUILVEN_BUNDLE_PATH };

inline juce::File moduleBinary()
{
    return moduleBinaryIn (bundle);
}

/** The plug-in module opened as a host of this platform opens it: loaded, entered, its factory
    taken; on the way out the factory released and the module's exit function called. */
struct Module
{
    explicit Module (const juce::File& bundleFolder = bundle) : binary (moduleBinaryIn (bundleFolder))
    {
        using namespace Steinberg;

        if (! binary.isOpen())
            return;

        auto getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*)()> (binary.findExport ("GetPluginFactory"));

        if (getFactory != nullptr && binary.enter())
            factory = getFactory();

        if (factory != nullptr)
        {
            factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));
            factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3));
        }
    }

    ~Module() { exit(); }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    /** Lets go of the factory, as a host does once it has created what it needs. */
    void releaseFactory()
    {
        using namespace Steinberg;

        for (FUnknown* object : { static_cast<FUnknown*> (factory3), static_cast<FUnknown*> (factory2),
                                  static_cast<FUnknown*> (factory) })
            if (object != nullptr)
                object->release();

        factory = nullptr;
        factory2 = nullptr;
        factory3 = nullptr;
    }

    /** Releases the factory and calls the module's exit function, once; what the exit function
        answered the first time. */
    bool exit()
    {
        if (! exited)
        {
            releaseFactory();
            exited = true;
            exitResult = binary.exit();
        }

        return exitResult;
    }

    /** Unloads the module without calling its exit function; nothing of it is called afterwards. */
    void close()
    {
        releaseFactory();
        exited = true;
        binary.close();
    }

    LoadedModule binary;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::IPluginFactory2* factory2 = nullptr;
    Steinberg::IPluginFactory3* factory3 = nullptr;

private:
    bool exited = false, exitResult = false;
};

/** The same 31 * h + c hash the wrapper derives host parameter IDs with, top bit cleared. */
inline Steinberg::uint32 hostParameterId (const char* id)
{
    Steinberg::uint32 h = 0;

    for (const char* c = id; *c != 0; ++c)
        h = 31 * h + static_cast<Steinberg::uint32> (*c);

    return h & 0x7fffffff;
}

/** What a host hands `process` for one real-time block of 32-bit samples, one bus each way. */
inline Steinberg::Vst::ProcessData realtimeBlock (Steinberg::int32 numSamples,
                                                  Steinberg::Vst::AudioBusBuffers& input,
                                                  Steinberg::Vst::AudioBusBuffers& output)
{
    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    return data;
}

/** An instance as a host builds one from the factory: the component and the controller, both
    initialised with the host's context and, unless the host routes their messages through
    proxies of its own, connected directly to each other. */
struct RawPlugin
{
    enum class Connection { direct, byTheHost };

    explicit RawPlugin (Module& module, Steinberg::FUnknown* hostContext = nullptr, Connection connection = Connection::direct)
    {
        using namespace Steinberg;
        PClassInfo componentClass, controllerClass;

        if (module.factory == nullptr || module.factory->getClassInfo (0, &componentClass) != kResultOk
            || module.factory->getClassInfo (1, &controllerClass) != kResultOk)
            return;

        module.factory->createInstance (componentClass.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        module.factory->createInstance (controllerClass.cid, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));

        if (component == nullptr || controller == nullptr)
            return;

        component->initialize (hostContext);
        controller->initialize (hostContext);
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));

        if (componentConnection != nullptr && controllerConnection != nullptr && connection == Connection::direct)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
            connectedDirectly = true;
        }
    }

    ~RawPlugin()
    {
        if (processor != nullptr && active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (connectedDirectly)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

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

    bool isComplete() const { return processor != nullptr && controller != nullptr && componentConnection != nullptr; }

    /** Set-up and activation at a rate and block size, as a host starts playback: the main
        buses switched on (until then the framework neither reads the input nor writes the
        output), the set-up, then activation. */
    bool start (double rate, Steinberg::int32 maxBlock)
    {
        using namespace Steinberg;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };

        if (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultTrue
            || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultTrue
            || processor->setupProcessing (setup) != kResultTrue || component->setActive (true) != kResultOk)
            return false;

        active = true;
        return processor->setProcessing (true) == kResultOk;
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    bool active = false, connectedDirectly = false;
};
/** A stream that gives one byte per read, however many are asked for. */
struct TrickleStream final : Steinberg::IBStream
{
    explicit TrickleStream (std::vector<unsigned char> content) : bytes (std::move (content)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 count, Steinberg::int32* read) override
    {
        const Steinberg::int32 given = count > 0 && position < bytes.size() ? 1 : 0;

        if (given == 1)
            *static_cast<unsigned char*> (buffer) = bytes[position++];

        if (read != nullptr)
            *read = given;

        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        if (mode != kIBSeekSet || pos < 0)
            return Steinberg::kResultFalse;

        position = std::min ((size_t) pos, bytes.size());

        if (result != nullptr)
            *result = (Steinberg::int64) position;

        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = (Steinberg::int64) position;
        return Steinberg::kResultTrue;
    }

    std::vector<unsigned char> bytes;
    size_t position = 0;
};
} // namespace quilven::test
