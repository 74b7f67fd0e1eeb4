// libFuzzer target: the built bundle, driven through the raw VST3 interfaces as a host drives
// it. Any bytes handed to IComponent::setState and to the controller's setComponentState and
// setState leave every parameter the controller reports within 0..1 and the next block finite.

#include "support/RawBundle.h"

#include <public.sdk/source/common/memorystream.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int block = 64;

void require (bool condition)
{
    if (! condition)
        std::abort();
}

/** One instance of the plug-in, created, connected and activated once; every input starts from
    its default state, so that a finding reproduces from its bytes alone. */
struct Plugin
{
    Plugin()
    {
        require (raw.isComplete() && raw.start (48000.0, block));
        MemoryStream defaults;
        require (raw.component->getState (&defaults) == kResultOk);
        defaultState.assign (defaults.getData(), defaults.getData() + defaults.getSize());
    }

    void setState (const void* data, size_t size)
    {
        MemoryStream forComponent (const_cast<void*> (data), (TSize) size);
        component->setState (&forComponent);
        MemoryStream forController (const_cast<void*> (data), (TSize) size);
        controller->setComponentState (&forController);
        MemoryStream controllerState (const_cast<void*> (data), (TSize) size);
        controller->setState (&controllerState);
    }

    void checkParameters()
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            require (controller->getParameterInfo (i, info) == kResultOk);
            const double value = controller->getParamNormalized (info.id);
            require (value >= 0.0 && value <= 1.0);
        }
    }

    void checkAudio()
    {
        float left[block], right[block];

        for (int i = 0; i < block; ++i)
        {
            left[i] = 0.9f * (float) std::sin (i * 0.3);
            right[i] = -left[i];
        }

        float* channels[] = { left, right };
        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels;
        auto data = quilven::test::realtimeBlock (block, input, output);
        require (processor->process (data) == kResultOk);

        for (int i = 0; i < block; ++i)
            require (std::isfinite (left[i]) && std::isfinite (right[i]));
    }

    quilven::test::Module module;
    quilven::test::RawPlugin raw { module };
    Vst::IComponent* const component = raw.component;
    Vst::IAudioProcessor* const processor = raw.processor;
    Vst::IEditController* const controller = raw.controller;
    std::vector<char> defaultState;
};

Plugin* plugin = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Loaded before fuzzing starts so that the bundle's own coverage counters are seen.
    plugin = new Plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    plugin->setState (plugin->defaultState.data(), plugin->defaultState.size());
    plugin->setState (data, size);
    plugin->checkParameters();
    plugin->checkAudio();
    return 0;
}
