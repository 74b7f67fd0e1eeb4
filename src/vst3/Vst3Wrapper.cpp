// The framework's VST3 wrapper, compiled here rather than from its own one-line translation unit,
// so that one piece of its audio path can be replaced before the wrapper's code uses it.
//
// For every block, the framework's buffer mapper (ClientBufferMapperData::setUpInputChannels in
// juce_VST3Common.h) takes a copy of each input bus's channel mapping,
//     const auto mapping = map[busIndex];
// and the mapping holds a std::vector, so every process call allocated on the audio thread. The
// replacement below is the framework's function with that copy made a reference; everything else
// is unchanged. It is an explicit specialisation of the member for both sample types, a standard
// C++ way of replacing a template's code for given arguments, and it must be declared before the
// wrapper instantiates the member: hence the framework's headers first, then the replacement,
// then the wrapper. The framework's files stay as installed.
//
// The headers included ahead of the wrapper are ones it includes itself before the buffer mapper,
// in the same configuration (the VST3 SDK as headers only, as the hosting code elsewhere in the
// build compiles its sources), each guarded against the wrapper's second inclusion; the one
// without a guard of its own gets one from src/vst3/framework.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>

#if JUCE_PLUGINHOST_VST3
 #undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif

#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

namespace juce
{
namespace quilvenVst3
{
    /** The framework's setUpInputChannels, reading each bus's mapping in place. */
    template <typename FloatType>
    void setUpInputChannels (Steinberg::Vst::ProcessData& data,
                             size_t vstInputs,
                             ScratchBuffer<FloatType>& scratchBuffer,
                             const std::vector<DynamicChannelMapping>& map,
                             std::vector<FloatType*>& channels)
    {
        for (size_t busIndex = 0; busIndex < map.size(); ++busIndex)
        {
            const auto& mapping = map[busIndex];

            if (! mapping.isClientActive())
                continue;

            const auto originalSize = channels.size();

            for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                channels.push_back (scratchBuffer.getNextChannelBuffer());

            if (mapping.isHostActive() && busIndex < vstInputs)
            {
                auto** busPtr = getAudioBusPointer (detail::Tag<FloatType>{}, data.inputs[busIndex]);

                for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                {
                    FloatVectorOperations::copy (channels[(size_t) mapping.getJuceChannelForVst3Channel ((int) channelIndex) + originalSize],
                                                 busPtr[channelIndex],
                                                 (size_t) data.numSamples);
                }
            }
            else
            {
                for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                    FloatVectorOperations::clear (channels[originalSize + channelIndex], (size_t) data.numSamples);
            }
        }
    }
} // namespace quilvenVst3

template <>
inline void ClientBufferMapperData<float>::setUpInputChannels (Steinberg::Vst::ProcessData& data,
                                                               size_t vstInputs,
                                                               ScratchBuffer<float>& scratchBuffer,
                                                               const std::vector<DynamicChannelMapping>& map,
                                                               std::vector<float*>& channels)
{
    quilvenVst3::setUpInputChannels (data, vstInputs, scratchBuffer, map, channels);
}

template <>
inline void ClientBufferMapperData<double>::setUpInputChannels (Steinberg::Vst::ProcessData& data,
                                                                size_t vstInputs,
                                                                ScratchBuffer<double>& scratchBuffer,
                                                                const std::vector<DynamicChannelMapping>& map,
                                                                std::vector<double*>& channels)
{
    quilvenVst3::setUpInputChannels (data, vstInputs, scratchBuffer, map, channels);
}
} // namespace juce

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
