// libFuzzer target: any bytes handed to the processor's setStateInformation leave every
// parameter within 0..1 and the next processed block finite.

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

QuilvenAudioProcessor& processor()
{
    static QuilvenAudioProcessor p;
    static const bool prepared = (p.setRateAndBufferSizeDetails (rate, block), p.prepareToPlay (rate, block), true);
    (void) prepared;
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();

    // Every input starts from the defaults, so that a finding reproduces from its bytes alone.
    for (auto* parameter : p.getParameters())
        parameter->setValue (parameter->getDefaultValue());

    p.setStateInformation (data, (int) std::min (size, (std::size_t) INT32_MAX));

    for (auto* parameter : p.getParameters())
    {
        const float value = parameter->getValue();

        if (! (value >= 0.0f && value <= 1.0f))
            std::abort();
    }

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int i = 0; i < block; ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, (float) std::sin (i * 0.3 + channel) * 0.9f);

    p.processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block; ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                std::abort();

    return 0;
}
