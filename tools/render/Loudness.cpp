#include "Loudness.h"

#include "Failure.h"
#include "TruePeak.h"

#include <ebur128.h>

#include <algorithm>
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

/** The loudness range of EBU Tech 3342 from short-term loudness values (3 s windows): those above
    the absolute gate of -70 LUFS and no more than 20 LU below their power mean, from the 10th to the
    95th percentile. 0 when no value passes the gates. */
double loudnessRange (std::vector<double> shortTerm)
{
    shortTerm.erase (std::remove_if (shortTerm.begin(), shortTerm.end(), [] (double l) { return ! (l > -70.0); }),
                     shortTerm.end());

    if (shortTerm.empty())
        return 0.0;

    double power = 0.0;

    for (const double l : shortTerm)
        power += std::pow (10.0, l / 10.0);

    const double relativeGate = 10.0 * std::log10 (power / (double) shortTerm.size()) - 20.0;
    shortTerm.erase (std::remove_if (shortTerm.begin(), shortTerm.end(), [=] (double l) { return l < relativeGate; }),
                     shortTerm.end());
    std::sort (shortTerm.begin(), shortTerm.end());

    auto percentile = [&] (double p) { return shortTerm[(size_t) ((double) (shortTerm.size() - 1) * p + 0.5)]; };
    return percentile (0.95) - percentile (0.10);
}
} // namespace

Loudness Loudness::measure (const juce::AudioBuffer<float>& audio, double sampleRate, const std::function<void (double)>& measured)
{
    const auto channels = (unsigned int) audio.getNumChannels();
    std::unique_ptr<ebur128_state, MeterDeleter> meter (
        ebur128_init (channels, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_SAMPLE_PEAK));

    if (meter == nullptr)
        throw Failure { "cannot measure loudness at " + juce::String (sampleRate) + " Hz" };

    if (channels == 1)
        ebur128_set_channel (meter.get(), 0, EBUR128_DUAL_MONO);

    // Fed a tenth of a second at a time (the meter's own rounding of it), so that short-term
    // loudness is read 10 times a second, the rate the loudness range is defined at; libebur128's
    // own range takes it once a second and reads up to 2 LU low on music.
    const int hop = (int) ((unsigned long) (sampleRate + 5.0) / 10);
    const int window = 30 * hop;
    std::vector<float> interleaved ((size_t) hop * channels);
    std::vector<double> shortTerm;

    for (int start = 0; start < audio.getNumSamples(); start += hop)
    {
        const int n = std::min (hop, audio.getNumSamples() - start);

        for (unsigned int ch = 0; ch < channels; ++ch)
        {
            const float* source = audio.getReadPointer ((int) ch, start);

            for (int i = 0; i < n; ++i)
                interleaved[(size_t) i * channels + ch] = source[i];
        }

        ebur128_add_frames_float (meter.get(), interleaved.data(), (size_t) n);
        double value = 0.0;

        if (n == hop && start + n >= window && ebur128_loudness_shortterm (meter.get(), &value) == EBUR128_SUCCESS)
            shortTerm.push_back (value);
    }

    if (measured)
        measured (0.5 * audio.getNumSamples() / sampleRate);

    Loudness result;
    double value = 0.0;

    if (ebur128_loudness_global (meter.get(), &value) == EBUR128_SUCCESS && std::isfinite (value))
        result.integratedLufs = value;

    result.rangeLu = loudnessRange (std::move (shortTerm));

    const TruePeakMeter truePeakMeter (sampleRate);
    double samplePeak = 0.0, truePeak = 0.0;

    for (unsigned int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_sample_peak (meter.get(), ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);

        truePeak = std::max (truePeak, truePeakMeter.measure (audio.getReadPointer ((int) ch), audio.getNumSamples()));

        if (measured)
            measured (0.5 * audio.getNumSamples() / sampleRate / channels);
    }

    result.samplePeakDbfs = toDb (samplePeak);
    result.truePeakDbtp = toDb (truePeak);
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
