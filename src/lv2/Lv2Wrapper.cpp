// The framework's LV2 wrapper, compiled here with its entry points renamed (cmake/Lv2Plugin.cmake)
// so that the module's guard (Lv2Guard.cpp) can take their exported names, and with the two
// members of its instance the guard needs reached from here.

#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>

#include "lv2/FrameworkPlugin.h"

namespace
{
using Instance = juce::lv2_client::LV2PluginInstance;

/** The wrapper keeps its members private. An explicit template instantiation may name a private
    member (the one place the language ignores access), and the friend function it defines
    hands the member pointer out. */
template <typename Tag, typename Tag::Member member>
struct PrivateAccess
{
    friend typename Tag::Member memberOf (Tag) { return member; }
};

struct ProcessorTag
{
    using Member = std::unique_ptr<juce::AudioProcessor> Instance::*;
    friend Member memberOf (ProcessorTag);
};

struct AudioTag
{
    using Member = juce::AudioBuffer<float> Instance::*;
    friend Member memberOf (AudioTag);
};

template struct PrivateAccess<ProcessorTag, &Instance::processor>;
template struct PrivateAccess<AudioTag, &Instance::audio>;

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }
} // namespace

juce::AudioProcessor& quilven::lv2::processorOf (LV2_Handle frameworkInstance)
{
    return *(instanceOf (frameworkInstance).*memberOf (ProcessorTag {}));
}

void quilven::lv2::spreadAudioBuffer (LV2_Handle frameworkInstance)
{
    auto& audio = instanceOf (frameworkInstance).*memberOf (AudioTag {});
    audio.setSize (audio.getNumChannels(), processorOf (frameworkInstance).getBlockSize(), false, false, true);
}
