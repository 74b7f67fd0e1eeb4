// The framework's LV2 wrapper, compiled here with its entry points renamed (cmake/Lv2Plugin.cmake)
// so that the module's guard (Lv2Guard.cpp) can take their exported names.

#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>

#include "lv2/FrameworkPlugin.h"

namespace
{
using Instance = juce::lv2_client::LV2PluginInstance;
using ProcessorMember = std::unique_ptr<juce::AudioProcessor> Instance::*;

/** The wrapper keeps its processor private, and the guard needs it to start the engine afresh on
    activation and to announce the parameter values to the host. An explicit template
    instantiation may name a private member (the one place the language ignores access), and
    the friend function it defines hands the member pointer out. */
ProcessorMember processorMember();

template <ProcessorMember member>
struct ProcessorAccess
{
    friend ProcessorMember processorMember() { return member; }
};

template struct ProcessorAccess<&Instance::processor>;
} // namespace

juce::AudioProcessor& quilven::lv2::processorOf (LV2_Handle frameworkInstance)
{
    return *(static_cast<Instance*> (frameworkInstance)->*processorMember());
}
