#include "Loudness.h"

#include "Failure.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct MeterDeleter
{
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL;
}
} // namespace

Loudness Loudness::measure (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto channels = (unsigned int) audio.getNumChannels();
    std::unique_ptr<ebur128_state, MeterDeleter> meter (
        ebur128_init (channels, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK));

    if (meter == nullptr)
        throw Failure { "cannot measure loudness at " + juce::String (sampleRate) + " Hz" };

    if (channels == 1)
        ebur128_set_channel (meter.get(), 0, EBUR128_DUAL_MONO);

    // The meter takes interleaved frames; a few thousand at a time stay in the cache.
    constexpr int chunk = 4096;
    std::vector<float> interleaved ((size_t) chunk * channels);

    for (int start = 0; start < audio.getNumSamples(); start += chunk)
    {
        const int n = std::min (chunk, audio.getNumSamples() - start);

        for (unsigned int ch = 0; ch < channels; ++ch)
        {
            const float* source = audio.getReadPointer ((int) ch, start);

            for (int i = 0; i < n; ++i)
                interleaved[(size_t) i * channels + ch] = source[i];
        }

        ebur128_add_frames_float (meter.get(), interleaved.data(), (size_t) n);
    }

    Loudness result;
    double value = 0.0;

    if (ebur128_loudness_global (meter.get(), &value) == EBUR128_SUCCESS && std::isfinite (value))
        result.integratedLufs = value;

    if (ebur128_loudness_range (meter.get(), &value) == EBUR128_SUCCESS && std::isfinite (value))
        result.rangeLu = value;

    double samplePeak = 0.0, truePeak = 0.0;

    for (unsigned int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_sample_peak (meter.get(), ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);

        if (ebur128_true_peak (meter.get(), ch, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
    }

    result.samplePeakDbfs = toDb (samplePeak);
    result.truePeakDbtp = toDb (truePeak);
    return result;
}

Loudness Loudness::withGain (double gainDb) const
{
    auto result = *this;
    result.integratedLufs += gainDb;
    result.samplePeakDbfs += gainDb;
    result.truePeakDbtp += gainDb;
    return result;
}

juce::String levelText (double db)
{
    if (! std::isfinite (db))
        return "-inf";

    const auto text = juce::String (db, 1);
    return text == "-0.0" ? juce::String ("0.0") : db > 0.0 && text != "0.0" ? "+" + text : text;
}

juce::String Loudness::describe() const
{
    return levelText (integratedLufs) + " LUFS, range " + juce::String (rangeLu, 1) + " LU, peak "
         + levelText (samplePeakDbfs) + " dBFS, true peak " + levelText (truePeakDbtp) + " dBTP";
}
