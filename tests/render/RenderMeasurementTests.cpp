// quilven-render's numbers held against figures worked out here from first principles: the
// loudness range of a stepped tone at 10 short-term readings a second, true peaks 16 times
// oversampled, the ceiling of loudness matching, levels and clipping of the file written, and
// untouched samples at the input's own bit depth. The built executable over generated files.

#include "render/RenderToolSupport.h"

#include <ebur128.h>
#include <nlohmann/json.hpp>

#include <complex>
#include <functional>

using namespace render_test;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

nlohmann::json readReport (const juce::File& file)
{
    return nlohmann::json::parse (file.loadFileAsString().toStdString());
}

double db (double linear)
{
    return 20.0 * std::log10 (linear);
}

/** The true peak as the tool is held to it: every channel read at 16 points per sample through a
    Blackman-windowed sinc 512 samples long, flat far beyond 20 kHz at 44.1 kHz. */
double referenceTruePeakDb (const juce::AudioBuffer<float>& audio)
{
    constexpr int half = 256, points = 16;
    std::vector<double> kernel ((size_t) (points * 2 * half));

    // The point p/16 after sample i takes sample i + m with the weight kernel[p][m + half - 1].
    for (int p = 0; p < points; ++p)
        for (int m = -half + 1; m <= half; ++m)
        {
            const double d = (double) p / points - m;
            const double sinc = d == 0.0 ? 1.0 : std::sin (pi * d) / (pi * d);
            const double w = (d + half) / (2.0 * half);
            kernel[(size_t) (p * 2 * half + m + half - 1)] = sinc * (0.42 - 0.5 * std::cos (2.0 * pi * w) + 0.08 * std::cos (4.0 * pi * w));
        }

    double peak = 0.0;
    const int n = audio.getNumSamples();

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* x = audio.getReadPointer (ch);

        for (int i = -half; i < n + half; ++i)
            for (int p = 0; p < points; ++p)
            {
                double sum = 0.0;

                for (int m = std::max (-half + 1, -i); m <= std::min (half, n - 1 - i); ++m)
                    sum += x[i + m] * kernel[(size_t) (p * 2 * half + m + half - 1)];

                peak = std::max (peak, std::abs (sum));
            }
    }

    return db (peak);
}

/** Integrated loudness measured here, straight from libebur128. */
double integratedLoudness (const Audio& audio)
{
    const auto channels = (unsigned int) audio.samples.getNumChannels();
    auto* meter = ebur128_init (channels, (unsigned long) audio.sampleRate, EBUR128_MODE_I);
    std::vector<float> frames ((size_t) audio.samples.getNumSamples() * channels);

    for (int i = 0; i < audio.samples.getNumSamples(); ++i)
        for (unsigned int ch = 0; ch < channels; ++ch)
            frames[(size_t) i * channels + ch] = audio.samples.getSample ((int) ch, i);

    ebur128_add_frames_float (meter, frames.data(), (size_t) audio.samples.getNumSamples());
    double lufs = 0.0;
    ebur128_loudness_global (meter, &lufs);
    ebur128_destroy (&meter);
    return lufs;
}

/** The bits per sample of a WAV file. */
int bitsOf (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr ? (int) reader->bitsPerSample : 0;
}

/** The gain of the K-weighting (ITU-R BS.1770's two filter stages, with its coefficients at
    48 kHz) at one frequency, as a power ratio. */
double kWeightingPower (double frequency)
{
    const std::complex<double> z = std::polar (1.0, 2.0 * pi * frequency / 48000.0);
    auto stage = [&] (double b0, double b1, double b2, double a1, double a2)
    { return (b0 + b1 / z + b2 / (z * z)) / (1.0 + a1 / z + a2 / (z * z)); };

    const auto h = stage (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585)
                 * stage (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    return std::norm (h);
}

/** Loudness range after EBU Tech 3342 from short-term loudness values. */
double loudnessRange (std::vector<double> values)
{
    values.erase (std::remove_if (values.begin(), values.end(), [] (double l) { return l <= -70.0; }), values.end());
    double power = 0.0;

    for (double l : values)
        power += std::pow (10.0, l / 10.0);

    const double gate = 10.0 * std::log10 (power / (double) values.size()) - 20.0;
    values.erase (std::remove_if (values.begin(), values.end(), [=] (double l) { return l < gate; }), values.end());
    std::sort (values.begin(), values.end());
    auto at = [&] (double q) { return values[(size_t) ((double) (values.size() - 1) * q + 0.5)]; };
    return at (0.95) - at (0.10);
}

class RenderMeasurement : public RenderTool
{
protected:
    /** Renders with the built bundle and returns the report's one file entry. */
    nlohmann::json renderedEntry (juce::StringArray arguments)
    {
        arguments.addArray ({ "--report", file ("report.json").getFullPathName() });
        render (arguments);
        return readReport (file ("report.json"))["files"][0];
    }
};
} // namespace

TEST_F (RenderMeasurement, LoudnessRangeTakesShortTermLoudnessTenTimesASecond)
{
    // A 997 Hz tone in both channels stepping through six levels, one second each, for 30 s.
    // Short-term loudness over the 3 s before t is worked out from the levels: the tone's mean
    // square through the K-weighting, in each step's share of the window.
    const double rate = 48000.0, seconds = 30.0;
    const double levelsDb[] = { -10.0, -30.0, -20.0, -26.0, -14.0, -34.0 };
    auto amplitude = [&] (int second) { return std::pow (10.0, levelsDb[second % 6] / 20.0); };

    juce::AudioBuffer<float> tone (2, (int) (seconds * rate));

    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, (float) (amplitude ((int) (i / rate)) * std::sin (2.0 * pi * 997.0 * i / rate)));

    writeAudio (file ("steps.wav"), tone, rate, 32);

    auto shortTerm = [&] (double t)
    {
        double meanSquare = 0.0;

        for (int second = (int) std::floor (t - 3.0); second < t; ++second)
        {
            const double overlap = std::min (t, second + 1.0) - std::max (t - 3.0, (double) second);
            meanSquare += overlap / 3.0 * amplitude (second) * amplitude (second) / 2.0 * kWeightingPower (997.0);
        }

        return -0.691 + 10.0 * std::log10 (2.0 * meanSquare);
    };

    std::vector<double> tenPerSecond, oncePerSecond;

    for (int k = 30; k <= 300; ++k)
        tenPerSecond.push_back (shortTerm (k / 10.0));

    for (int k = 3; k <= 30; ++k)
        oncePerSecond.push_back (shortTerm (k));

    const double expected = loudnessRange (tenPerSecond);
    ASSERT_GT (std::abs (expected - loudnessRange (oncePerSecond)), 1.0) << "the signal does not tell the two rates apart";

    const auto entry = renderedEntry ({ "--set", "enable=off", "--float", file ("steps.wav").getFullPathName(), file ("out.wav").getFullPathName() });

    for (const auto* side : { "inputLevels", "outputLevels" })
        EXPECT_NEAR ((double) entry[side]["loudnessRangeLu"], expected, 0.1) << side;
}

TEST_F (RenderMeasurement, TruePeakIsWithinFiveHundredthsOfADecibelOfSixteenTimesOversampling)
{
    // Generated signals whose true peak is the formula read at 16 points per sample: two tones high
    // in the band, faded in and out; and clicks band-limited to 0.45 of the rate, each 1/8 sample
    // after a sample, where a 4-times oversampled meter reads 0.18 dB low.
    struct Case
    {
        const char* name;
        double rate;
        std::function<double (double)> signal; // of the time in samples
    };

    const Case cases[] = {
        { "two tones at 44.1 kHz", 44100.0, [] (double n)
          {
              const double t = n / 44100.0;
              const double fade = std::pow (std::sin (pi * std::min (1.0, std::min (t, 1.0 - t) / 0.1) / 2.0), 2.0);
              return fade * (0.45 * std::sin (2.0 * pi * 15503.0 * t + 0.3) + 0.45 * std::sin (2.0 * pi * 9001.0 * t + 1.1));
          } },
        { "clicks between samples at 48 kHz", 48000.0, [] (double n)
          {
              double sum = 0.0;

              for (int k = 1; k < 10; ++k)
                  if (const double d = n - (k * 4800 + 0.125); std::abs (d) < 32.0)
                      sum += 0.72 * (d == 0.0 ? 1.0 : std::sin (pi * 0.9 * d) / (pi * 0.9 * d)) * 0.5 * (1.0 + std::cos (pi * d / 32.0));

              return sum;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> samples (2, (int) c.rate);
        double formulaPeak = 0.0;

        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            samples.setSample (0, i, (float) c.signal (i));
            samples.setSample (1, i, (float) (0.5 * c.signal (i)));

            for (int p = 0; p < 16; ++p)
                formulaPeak = std::max (formulaPeak, std::abs (c.signal (i + p / 16.0)));
        }

        writeAudio (file ("generated.wav"), samples, c.rate, 32);
        const auto entry = renderedEntry ({ "--set", "enable=off", "--float", file ("generated.wav").getFullPathName(),
                                            file ("generated-out.wav").getFullPathName() });
        EXPECT_NEAR ((double) entry["inputLevels"]["truePeakDbtp"], db (formulaPeak), 0.05);
        EXPECT_NEAR ((double) entry["outputLevels"]["truePeakDbtp"], db (formulaPeak), 0.05);
    }

    // Bus material through the glue with the output turned up, at 48 kHz: the output file's
    // peak against the windowed-sinc reference read from the file written.
    writeAudio (file ("bus.wav"), busSignal (2, 1.0, 48000.0), 48000.0, 32);
    const auto entry = renderedEntry ({ "--set", "amount=100%", "--set", "out=+6.0dB", "--float", file ("bus.wav").getFullPathName(),
                             file ("bus-out.wav").getFullPathName() });
    EXPECT_NEAR ((double) entry["inputLevels"]["truePeakDbtp"], referenceTruePeakDb (readWav (file ("bus.wav")).samples), 0.05);
    EXPECT_NEAR ((double) entry["outputLevels"]["truePeakDbtp"], referenceTruePeakDb (readWav (file ("bus-out.wav")).samples), 0.05);
}

TEST_F (RenderMeasurement, MatchedLoudnessMeetsTheCeilingInTheFileWritten)
{
    struct Case
    {
        const char* name;
        float inputGain;
        int inputBits;
        std::vector<juce::String> arguments;
        double ceiling;
        bool reachesTheInputsLoudness;
    };

    const Case cases[] = {
        { "quiet bus, float: matched in full", 0.3f, 32, { "--set", "amount=100%", "--set", "out=+6.0dB", "--float" }, -1.0, true },
        { "hot float input, untouched, default ceiling, 24-bit file", 2.0f, 32, { "--set", "enable=off" }, -1.0, false },
        { "16-bit input, glued and turned up, 6 dB ceiling", 1.0f, 16, { "--set", "amount=100%", "--set", "out=+6.0dB", "--ceiling", "-6.0" }, -6.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto samples = busSignal (2, 3.0, 48000.0);
        samples.applyGain (c.inputGain);
        writeAudio (file ("in.wav"), samples, 48000.0, c.inputBits);

        juce::StringArray arguments { "--match-loudness", file ("in.wav").getFullPathName(), file ("matched.wav").getFullPathName() };

        for (const auto& argument : c.arguments)
            arguments.add (argument);

        const auto entry = renderedEntry (arguments);
        const auto written = readWav (file ("matched.wav"));

        EXPECT_LE ((double) entry["outputLevels"]["truePeakDbtp"], c.ceiling);
        EXPECT_LE (referenceTruePeakDb (written.samples), c.ceiling + 0.01);
        EXPECT_EQ ((int) entry["clippedSamples"], 0);
        EXPECT_NEAR ((double) entry["outputLevels"]["integratedLufs"], integratedLoudness (written), 0.05);

        if (c.reachesTheInputsLoudness)
        {
            EXPECT_NEAR (integratedLoudness (written), integratedLoudness (readWav (file ("in.wav"))), 0.1);
            EXPECT_TRUE (entry["warnings"].empty()) << entry.dump();
        }
        else
        {
            EXPECT_LT (integratedLoudness (written), integratedLoudness (readWav (file ("in.wav"))) - 0.5);
            ASSERT_EQ (entry["warnings"].size(), 1u) << entry.dump();
            EXPECT_NE (entry["warnings"][0].get<std::string>().find ("over the ceiling of " + juce::String (c.ceiling, 1).toStdString() + " dBTP"),
                       std::string::npos) << entry.dump();
        }
    }
}

TEST_F (RenderMeasurement, OutputLevelsDescribeTheFileWrittenWithItsClippedSamples)
{
    // A float input peaking 6 dB over full scale, passed through untouched into a 24-bit file.
    auto samples = busSignal (2, 1.0, 48000.0);
    samples.applyGain (2.0f);
    writeAudio (file ("hot.wav"), samples, 48000.0, 32);

    int64_t over = 0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            over += std::abs (samples.getSample (ch, i)) * 8388608.0f > 8388607.5f ? 1 : 0;

    ASSERT_GT (over, 1000);
    const auto entry = renderedEntry ({ "--set", "enable=off", file ("hot.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    const auto written = readWav (file ("out.wav"));

    EXPECT_EQ ((int64_t) entry["clippedSamples"], over);
    EXPECT_NEAR ((double) entry["inputLevels"]["samplePeakDbfs"], db (samples.getMagnitude (0, samples.getNumSamples())), 0.01);
    EXPECT_NEAR ((double) entry["outputLevels"]["samplePeakDbfs"], db (written.samples.getMagnitude (0, written.samples.getNumSamples())), 0.01);
    EXPECT_LE ((double) entry["outputLevels"]["samplePeakDbfs"], 0.0);
    EXPECT_NEAR ((double) entry["outputLevels"]["truePeakDbtp"], referenceTruePeakDb (written.samples), 0.05);
    EXPECT_NEAR ((double) entry["outputLevels"]["integratedLufs"], integratedLoudness (written), 0.05);
    ASSERT_EQ (entry["warnings"].size(), 1u);
    EXPECT_EQ (entry["warnings"][0], std::to_string (over) + " samples clipped at full scale in the 24-bit file; --float keeps them");
}

TEST_F (RenderMeasurement, EnableOffWritesTheInputBackBitForBitAtItsOwnBitDepth)
{
    for (const int bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        // Every step of the format, full scale on both sides included.
        auto samples = busSignal (2, 2.0, 44100.0);
        const float scale = (float) (1 << (bits - 1));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                samples.setSample (ch, i, std::round (samples.getSample (ch, i) * scale) / scale);

        samples.setSample (0, 10, -1.0f);
        samples.setSample (1, 11, (scale - 1.0f) / scale);
        writeAudio (file ("in.wav"), samples, 44100.0, bits);

        render ({ "--set", "enable=off", "--set", "amount=100%", file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() });

        EXPECT_EQ (bitsOf (file ("out.wav")), bits);
        EXPECT_EQ (file ("out.wav").getSize(), file ("in.wav").getSize());
        EXPECT_TRUE (bitIdentical (readWav (file ("out.wav")).samples, readWav (file ("in.wav")).samples));
    }
}
