/*
 * Drives whole audio blocks through the processor's processBlock and checks what comes out: the
 * enable switch, float and double paths, channel layouts, the level meter, and non-finite or
 * unusable inputs. The Prepared wrapper sets a bus layout, a sample rate and a block size, then
 * prepares the processor so a test can call run at once. The meter is read through meterValue, and
 * its release coefficient through meterRelease. Each test builds new processors, so no state
 * carries from one test to the next.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Sample rate for every Prepared processor; at this rate 1920 samples make the 40 ms used by the
// meter fall test.
constexpr double rate = 48000.0;

/** A stereo block of music-like material: a bass line and a bright tone. */
juce::AudioBuffer<float> makeSignal (int channels, int samples, int offset = 0)
{
    // The 55 Hz bass has amplitude 0.8 and the 2500 Hz tone has 0.3 on the left and -0.2
    // elsewhere, so left peaks can reach 1.1 and drive the processor above full scale.
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            // Adding offset keeps the phase continuous, so makeSignal with offsets 0, 512 and 1024
            // gives three consecutive blocks of one signal.
            const double t = (i + offset) / rate;
            buffer.setSample (ch, i, (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                              + (ch == 0 ? 0.3 : -0.2) * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t)));
        }

    return buffer;
}

// Exact comparison by bit pattern, so any rounding difference counts as a change; the sample count
// is taken from a, and b must hold at least that many samples per channel.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

// Test processor that is already configured when it is built, with access to the processor's meter
// and parameters.
struct Prepared : QuilvenAudioProcessor
{
    explicit Prepared (int inputs = 2, int outputs = 2, int block = 512)
    {
        BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        setBusesLayout (layout);
        // The rate is stored here as well as passed to prepareToPlay, because the bad-rate test
        // shows that processBlock passes audio through untouched when the stored rate is unusable.
        setRateAndBufferSizeDetails (rate, block);
        prepareToPlay (rate, block);
    }

    void run (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        // MIDI is ignored, so an empty buffer is enough.
        processBlock (buffer, midi);
    }

    // meterValue is atomic, so it is read with load.
    double meter() const { return meterValue.load(); }
};
} // namespace

TEST (BlockDriver, EnableOffPassesAudioUntouchedAndFreezesTheMeter)
{
    Prepared p;
    auto loud = makeSignal (2, 512);
    p.run (loud);
    // The first block must move the meter off zero; otherwise the later equality check could not
    // tell a frozen meter from a meter that was never fed.
    const double meterBefore = p.meter();
    ASSERT_GT (meterBefore, 0.0);

    p.enableParam->setValueNotifyingHost (0.0f);
    const auto input = makeSignal (2, 512, 512);
    auto buffer = input;
    p.run (buffer);

    // When disabled, the block must stay bit-identical to the input, and the meter keeps its
    // previous value instead of falling.
    EXPECT_TRUE (sameBits (buffer, input, 2));
    EXPECT_EQ (p.meter(), meterBefore);
}

TEST (BlockDriver, ProcessesWhenEnabledAndDoublePathMatchesFloatPath)
{
    Prepared single, twice;
    auto floats = makeSignal (2, 512);
    const auto input = floats;
    single.run (floats);
    EXPECT_FALSE (sameBits (floats, input, 2));

    juce::AudioBuffer<double> doubles;
    doubles.makeCopyOf (input);
    juce::MidiBuffer midi;
    // A separate processor handles the double buffer, so both paths begin from the same fresh
    // state; each output must match the float result exactly once cast to float.
    twice.processBlock (doubles, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (floats.getSample (ch, i), (float) doubles.getSample (ch, i));
}

TEST (BlockDriver, SurplusOutputChannelsComeOutSilentAndMonoUsesTheLeftPath)
{
    // The plug-in never offers mono in, stereo out; a host that forces it still gets silence there.
    struct Widened : Prepared
    {
        Widened() : Prepared (2, 2) {}
        // Accepting every layout here lets the test force mono in, stereo out, a layout the real
        // processor refuses.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    } p;
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (monoToStereo));
    // Prepared again after the layout change, so processing uses the new channel counts.
    p.prepareToPlay (rate, 512);

    auto buffer = makeSignal (2, 512);
    p.run (buffer);

    // The second output channel has no input, so it must be exact silence and must not keep the
    // generated signal that was already in the buffer.
    EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);

    // The same material through a mono instance gives the same left channel.
    Prepared mono (1, 1);
    ASSERT_EQ (mono.getTotalNumOutputChannels(), 1);
    auto monoBuffer = makeSignal (1, 512);
    mono.run (monoBuffer);
    // Only channel 0 is compared; the mono path must be bit-identical to the left path of the
    // widened instance.
    EXPECT_TRUE (sameBits (monoBuffer, buffer, 1));
}

TEST (BlockDriver, MeterTargetFollowsTheLargestReductionFactor)
{
    struct Case { double maxReduction, meter; };

    // These cases pin the meter target: a factor of 1 gives 0, 1.1 gives 0.5, and anything from
    // 1.2 up gives 1.
    for (const auto c : { Case { 1.0, 0.0 }, Case { 1.1, 0.5 }, Case { 1.2, 1.0 }, Case { 2.0, 1.0 } })
    {
        Prepared p;
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        p.dsp->maxReduction = c.maxReduction; // silence adds factors of 1 only
        p.run (silence);
        EXPECT_NEAR (p.meter(), c.meter, 1e-9) << c.maxReduction;
        // processBlock resets maxReduction to zero after reading it, so each block starts
        // collecting from scratch.
        EXPECT_EQ (p.dsp->maxReduction, 0.0) << "collected after the block";
    }
}

TEST (BlockDriver, MeterFallsIn40MillisecondsWhateverTheBlockSize)
{
    for (int block : { 16, 64, 480, 1920 })
    {
        Prepared p (2, 2, block);
        p.meterValue = 1.0;
        juce::AudioBuffer<float> silence (2, block);

        // Whatever the block size, the loop runs exactly 1920 samples, because 1920 divides evenly
        // by 16, 64, 480 and 1920.
        for (int done = 0; done < 1920; done += block) // 40 ms at 48 kHz
        {
            silence.clear();
            p.run (silence);
        }

        // Falling from 1 to 0.01 over 1920 samples fits a per-sample factor of 0.01^(1/1920) ≈
        // 0.99760, which matches the value checked in MeterReleaseFollowsTheSampleRate.
        EXPECT_NEAR (p.meter(), 0.01, 1e-9) << "block " << block;
    }
}

TEST (BlockDriver, EmptyBuffersLeaveTheMeterAlone)
{
    struct Case { int channels, samples; double meter; };

    // A buffer with no samples and a buffer with no channels must both leave the meter as it was.
    for (const auto c : { Case { 2, 0, 0.7 }, Case { 0, 512, 0.4 } })
    {
        Prepared p;
        p.meterValue = c.meter;
        juce::AudioBuffer<float> empty (c.channels, c.samples);
        p.run (empty);
        EXPECT_EQ (p.meter(), c.meter) << c.channels << " channels, " << c.samples << " samples";

        auto loud = makeSignal (2, 512);
        p.run (loud);
        // After an empty block, normal processing must still keep the meter within 0 to 1.
        EXPECT_GE (p.meter(), 0.0);
        EXPECT_LE (p.meter(), 1.0);
    }
}

TEST (BlockDriver, MeterReleaseFollowsTheSampleRate)
{
    QuilvenAudioProcessor p;
    // meterRelease stays zero until prepareToPlay supplies a rate.
    EXPECT_EQ (p.meterRelease, 0.0);

    p.prepareToPlay (44100.0, 512);
    // 40 ms at 44.1 kHz is 1764 samples, and 0.01^(1/1764) ≈ 0.99739, so the release scales with
    // the rate.
    EXPECT_NEAR (p.meterRelease, 0.99739, 1e-5);
    p.prepareToPlay (48000.0, 512);
    EXPECT_NEAR (p.meterRelease, 0.99760, 1e-5);
}

TEST (BlockDriver, NonFiniteInputOrParameterValueDoesNotLatchTheOutput)
{
    Prepared p;
    auto poisoned = makeSignal (2, 512);
    poisoned.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 200, std::numeric_limits<float>::infinity());
    // The NaN and infinity in this block must not stay in filter or meter state and spoil the next
    // block.
    p.run (poisoned);

    // A host may send any float as a parameter value.
    p.trimParam->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    p.amountParam->setValueNotifyingHost (std::numeric_limits<float>::infinity());

    auto next = makeSignal (2, 512, 512);
    p.run (next);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (next.getSample (ch, i)));

    EXPECT_TRUE (std::isfinite (p.meter()));
}

TEST (BlockDriver, UnusableSampleRatesAreRefusedWithoutTouchingState)
{
    // Zero, negative, NaN and infinite rates are each tried on a fresh pair.
    for (const double bad : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        // One processor meets the bad rate in prepareToPlay and in a block; its twin never does.
        Prepared p, twin;
        auto first = makeSignal (2, 512), twinFirst = first;
        p.run (first);
        twin.run (twinFirst);
        const double release = p.meterRelease;

        p.prepareToPlay (bad, 512);
        // prepareToPlay with a bad rate must leave meterRelease as it was.
        EXPECT_EQ (p.meterRelease, release) << bad;

        p.setRateAndBufferSizeDetails (bad, 512);
        auto atBadRate = makeSignal (2, 512, 512);
        const auto untouched = atBadRate;
        p.run (atBadRate);
        // Processing at a bad stored rate must pass audio through bit for bit.
        EXPECT_TRUE (sameBits (atBadRate, untouched, 2)) << "passes through at rate " << bad;

        p.setRateAndBufferSizeDetails (rate, 512);
        auto next = makeSignal (2, 512, 1024), twinNext = next;
        p.run (next);
        twin.run (twinNext);
        // Once the good rate returns, output and meter must match the twin exactly, so the
        // bad-rate block left no trace in any state.
        EXPECT_TRUE (sameBits (next, twinNext, 2)) << "carries on as if the bad rate never came: " << bad;
        EXPECT_EQ (p.meter(), twin.meter()) << bad;
    }
}

TEST (BlockDriver, FullScaleFloatInputAtMaximumDriveAndOutputStaysFinite)
{
    // Includes the largest finite float, where gain at maximum Amount and Out could overflow to
    // infinity.
    for (const float level : { std::numeric_limits<float>::max(), 1e30f, 1.0f })
    {
        Prepared p;
        p.amountParam->setValueNotifyingHost (1.0f);
        p.outParam->setValueNotifyingHost (1.0f);

        for (int block = 0; block < 20; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);

            for (int i = 0; i < 512; ++i)
            {
                buffer.setSample (0, i, level);
                // The right channel flips sign on each block, so full-scale steps also cross
                // between blocks.
                buffer.setSample (1, i, block % 2 == 0 ? level : -level);
            }

            p.run (buffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << level << " block " << block << " sample " << i;
        }
    }
}
