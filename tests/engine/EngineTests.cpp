/*
 * Checks the gain computer's static curve, level floor and release times against fixed values,
 * then whole engines fed sines and edge cases: silence, non-finite samples, unusable rates,
 * extreme levels and long releases. The Engine helper wraps a CDSP, resets it and sets its band
 * split once, then hands each frame with its Settings to DoProcess, so every test starts from the
 * same state. Tests read maxReduction and the RMS ring length straight from the wrapped engine,
 * and call DoProcess directly wherever they need mono or a rate other than the helper's.
 */
#include "dsp/BandSplit.h"
#include "dsp/DSP.h"
#include "dsp/GainComputer.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

using namespace quilven::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The defaults are the settings used wherever a test passes none; they follow the order DoProcess
// takes them in.
struct Settings
{
    double trim = 1.0, amount = 0.5, wide = 0.3, bass = 0.0, out = 0.5;
};

/** An engine driven the way the block driver drives it. */
struct Engine
{
    explicit Engine (double rate) : sampleRate (rate)
    {
        // The RMS test calls setBandSplit again after each reset, so here it also follows the
        // reset rather than coming before it.
        engine.reset();
        setBandSplit (engine, sampleRate);
    }

    std::pair<double, double> process (double l, double r, const Settings& s = {})
    {
        double outL = 0.0, outR = 0.0;
        // Always stereo; the mono test calls DoProcess itself.
        engine.DoProcess (l, r, &outL, &outR, sampleRate, s.trim, s.amount, s.wide, s.bass, s.out, false);
        return { outL, outR };
    }

    CDSP engine;
    // Public so that a test can feed a new rate without a reset, as the RMS window test does.
    double sampleRate;
};

double sine (double amplitude, double hz, int i, double rate)
{
    return amplitude * std::sin (2.0 * pi * hz * i / rate);
}
} // namespace

TEST (GainComputer, StaticCurveMatchesTheCheckValues)
{
    struct Case { double level, threshold, knee, expected; };
    const Case cases[] = {
        { -10.0, 0.0, 22.0, -11.62 },
        { 0.0, 0.0, 22.0, -5.445 },
        { 6.0, 0.0, 22.0, -2.82 },
        { 22.0, 0.0, 22.0, 0.22 },
        { -22.0, 0.0, 22.0, -22.0 },
        { -60.0, 0.0, 22.0, -60.0 },
        { -10.0, -12.5, 22.0, -16.7528125 },  // side at wide 0
        { 6.0, 0.0, 0.0, 0.06 },              // hard bass knee at bass 1
        { -3.0, 0.0, 0.0, -3.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (staticCurve (c.level, c.threshold, c.knee), c.expected, 1e-6)
            << "level " << c.level << " threshold " << c.threshold << " knee " << c.knee;
}

TEST (GainComputer, KneeEndsJoinContinuously)
{
    for (double k : { 22.0, 11.0, 0.5 })
    {
        // Just above the lower knee end the curve must give the input back unchanged, and at the
        // upper end it must meet the value just beyond it within 1e-6.
        EXPECT_NEAR (staticCurve (-k + 1e-9, 0.0, k), -k, 1e-6);
        EXPECT_NEAR (staticCurve (k, 0.0, k), staticCurve (k + 1e-9, 0.0, k), 1e-6);
    }
}

TEST (GainComputer, LevelsHaveAFloorForSilence)
{
    EXPECT_EQ (levelDb (0.0), floorDb);
    EXPECT_EQ (levelDb (-5e-9), floorDb);
    // 20 log10 0.5 = -6.0206, so the level of -0.5 is taken from its magnitude; zero and -5e-9
    // both fall to floorDb.
    EXPECT_NEAR (levelDb (-0.5), -6.0206, 1e-4);
    // Silence at the floor must ask for no reduction at all.
    EXPECT_EQ (reductionDb (levelDb (0.0), 0.0, 22.0), 0.0);
}

TEST (GainComputer, BassReleaseHoldsOnlyWhenThePeakDropsBelowTheRms)
{
    // Isolated peak: all three releases follow the ratio; bass and mid stay within 100 ms.
    const auto peaky = releaseTimes (0.5, 0.05);
    EXPECT_LE (peaky.bass, 100.0);
    EXPECT_DOUBLE_EQ (peaky.bass, peaky.mid);
    EXPECT_LT (peaky.side, 350.0);

    // Dense material, peak equal to RMS: about 100 ms and 350 ms.
    const auto dense = releaseTimes (0.3, 0.3);
    EXPECT_NEAR (dense.bass, 100.0, 1e-9);
    EXPECT_NEAR (dense.side, 350.0, 1e-9);

    // Peak below the running RMS: the bass band switches to 350 ms, mid and side keep growing.
    const auto decaying = releaseTimes (0.1, 0.3);
    EXPECT_EQ (decaying.bass, 350.0);
    EXPECT_GT (decaying.mid, 100.0);
    EXPECT_GT (decaying.side, 350.0);
}

TEST (Engine, SilenceGivesSilenceAndAUnitReductionFactor)
{
    Engine e (48000.0);

    for (int i = 0; i < 1000; ++i)
    {
        const auto [l, r] = e.process (0.0, 0.0);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
        // maxReduction is a factor, not decibels: exactly 1.0 means that no band reduced.
        ASSERT_EQ (e.engine.maxReduction, 1.0);
    }
}

TEST (Engine, UnityPathBelowEveryKneeGivesBackTheInput)
{
    Engine e (44100.0);
    // With amount 0 and sines no louder than 0.011, every band stays below its knee, so out 0.5 at
    // trim 1 must give the input back within 1e-12.
    const Settings unity { 1.0, 0.0, 0.3, 0.0, 0.5 };
    double largestError = 0.0;

    for (int i = 0; i < 44100; ++i)
    {
        const double l = sine (0.004, 50.0, i, 44100.0) + sine (0.006, 1000.0, i, 44100.0);
        const double r = sine (0.004, 50.0, i, 44100.0) + sine (0.005, 1500.0, i, 44100.0);
        const auto [outL, outR] = e.process (l, r, unity);
        largestError = std::max ({ largestError, std::abs (outL - l), std::abs (outR - r) });
    }

    EXPECT_LT (largestError, 1e-12);
    EXPECT_EQ (e.engine.maxReduction, 1.0);
}

TEST (Engine, NetGainFollowsTrimAmountAndOut)
{
    // Quiet enough that no band reduces at any setting below.
    struct Case { Settings settings; double expectedDb; };
    // From the expected values, trim 0 costs 12 dB, trim 1 with amount 1 adds 10 dB, and out 1 or
    // 0 adds or removes 6 dB around out 0.5.
    const Case cases[] = {
        { { 0.0, 0.0, 0.3, 0.0, 0.5 }, -12.0 },
        { { 1.0, 1.0, 0.3, 0.0, 0.5 }, 10.0 },
        { { 1.0, 0.0, 0.3, 0.0, 1.0 }, 6.0 },
        { { 1.0, 0.0, 0.3, 0.0, 0.0 }, -6.0 },
    };

    for (const auto& c : cases)
    {
        Engine e (48000.0);
        double in = 0.0, out = 0.0;

        for (int i = 0; i < 48000; ++i)
        {
            const double x = sine (0.0002, 1000.0, i, 48000.0);
            const auto [l, r] = e.process (x, x, c.settings);
            in += x * x;
            out += l * l;
            ASSERT_EQ (l, r);
        }

        // Energy ratio over one second of a 1 kHz sine, so the net gain in decibels holds for the
        // whole run rather than for single samples.
        EXPECT_NEAR (10.0 * std::log10 (out / in), c.expectedDb, 0.01);
        EXPECT_EQ (e.engine.maxReduction, 1.0);
    }
}

TEST (Engine, LoudMaterialIsReducedAndReported)
{
    Engine e (48000.0);
    double peakOut = 0.0;

    for (int i = 0; i < 48000; ++i)
    {
        const double x = sine (0.9, 60.0, i, 48000.0) + sine (0.5, 2000.0, i, 48000.0);
        // The right channel is the left inverted at half level, so the material carries side
        // content as well as mid.
        const auto [l, r] = e.process (x, -x * 0.5);
        peakOut = std::max (peakOut, std::abs (l));
    }

    EXPECT_GT (e.engine.maxReduction, 1.2);
    EXPECT_TRUE (std::isfinite (peakOut));
    // The bound is 1.4 × 10^(5/20), about 2.49, against inputs that peak near 1.4.
    EXPECT_LT (peakOut, 1.4 * std::pow (10.0, 5.0 / 20.0)); // far below the 10 dB of net drive
}

TEST (Engine, MonoWritesOnlyTheLeftOutput)
{
    Engine e (48000.0);

    for (int i = 0; i < 4800; ++i)
    {
        const double x = sine (0.8, 100.0, i, 48000.0);
        double outL = 0.0, outR = 12345.0;
        e.engine.DoProcess (x, x, &outL, &outR, 48000.0, 1.0, 0.5, 0.3, 0.0, 0.5, true);
        // The sentinel 12345 must survive every frame, which shows that mono never writes the
        // right output.
        ASSERT_EQ (outR, 12345.0);
        ASSERT_TRUE (std::isfinite (outL));
    }
}

TEST (Engine, HardBassKneeStaysFinite)
{
    Engine e (48000.0);
    const Settings hard { 1.0, 1.0, 0.3, 1.0, 0.5 };

    for (int i = 0; i < 48000; ++i)
    {
        const double x = sine (1.0, 40.0, i, 48000.0);
        const auto [l, r] = e.process (x, x, hard);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "sample " << i;
    }

    EXPECT_GT (e.engine.maxReduction, 1.2);
}

TEST (Engine, RmsWindowIsSizedForTheRateAndRenewedAfterReset)
{
    struct Case { double rate; int length; };

    // Each length is 0.4 s of audio: 0.4 × 44100 = 17640, 0.4 × 48000 = 19200, 0.4 × 96000 =
    // 38400.
    for (const auto c : { Case { 44100.0, 17640 }, Case { 48000.0, 19200 }, Case { 96000.0, 38400 } })
    {
        Engine e (c.rate);
        EXPECT_EQ (e.engine.getRingLength(), 0) << "allocated lazily";
        e.process (0.1, 0.1);
        EXPECT_EQ (e.engine.getRingLength(), c.length);

        e.engine.reset();
        EXPECT_EQ (e.engine.getRingLength(), 0) << "released by reset";
        setBandSplit (e.engine, c.rate);
        e.process (0.1, 0.1);
        EXPECT_EQ (e.engine.getRingLength(), c.length);
    }

    Engine e (44100.0);
    e.process (0.1, 0.1);
    e.sampleRate = 96000.0;
    e.process (0.1, 0.1);
    // 38400 is 0.4 × 96000, so the second frame sized the window for the new rate.
    EXPECT_EQ (e.engine.getRingLength(), 38400) << "a new rate replaces the window without a reset";
}

TEST (Engine, AbsurdRatesNeverGiveAnEmptyOrHugeWindow)
{
    // Zero, negative and NaN rates give a one-slot window, and 1e300 is capped at 1 << 22 =
    // 4194304 slots.
    EXPECT_EQ (CDSP::ringLengthFor (0.0), 1);
    EXPECT_EQ (CDSP::ringLengthFor (-48000.0), 1);
    EXPECT_EQ (CDSP::ringLengthFor (std::numeric_limits<double>::quiet_NaN()), 1);
    EXPECT_EQ (CDSP::ringLengthFor (1e300), 1 << 22);
}

TEST (Engine, NonFiniteInputCountsAsSilence)
{
    // The same signal twice: once with bad samples, once with zeros in their place.
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity() };
    Engine poisoned (48000.0), clean (48000.0);

    for (int i = 0; i < 9600; ++i)
    {
        const double x = sine (0.7, 80.0, i, 48000.0) + sine (0.3, 3000.0, i, 48000.0);
        const bool isBad = i % 1000 == 500;
        // A bad sample replaces the left channel at i = 500, 1500, 2500 and so on, cycling NaN,
        // +inf and -inf; the clean twin gets 0 there, and ASSERT_EQ demands the same pair exactly.
        const auto a = poisoned.process (isBad ? bad[(i / 1000) % 3] : x, isBad ? x : -x);
        const auto b = clean.process (isBad ? 0.0 : x, isBad ? x : -x);
        ASSERT_EQ (a, b) << "sample " << i;
        ASSERT_TRUE (std::isfinite (a.first) && std::isfinite (a.second));
    }
}

TEST (Engine, UnusableRatesPassTheFrameThroughAndLeaveTheEngineAlone)
{
    // One engine meets a bad rate now and then; its twin never does. Both must stay identical.
    const double unusable[] = { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), 180.0, 50.0 };
    Engine interrupted (48000.0), twin (48000.0);
    const Settings loud { 1.0, 1.0, 0.3, 0.0, 0.5 };

    for (int i = 0; i < 4800; ++i)
    {
        const double x = sine (0.9, 60.0, i, 48000.0), y = sine (0.4, 700.0, i, 48000.0);

        // Bad rates arrive at i = 400, 1200, …, 4400, which uses each of the six entries once,
        // from 0 at i = 400 to 50 at i = 4400.
        if (i % 800 == 400)
        {
            const double bad = unusable[(i / 800) % 6];
            double outL = 0.0, outR = 0.0;
            interrupted.engine.DoProcess (x, y, &outL, &outR, bad, 1.0, 1.0, 0.3, 0.0, 0.5, false);
            EXPECT_EQ (outL, x) << "rate " << bad;
            EXPECT_EQ (outR, y) << "rate " << bad;
            // The window keeps its 48 kHz length of 19200, so a bad rate neither frees nor resizes
            // it.
            EXPECT_EQ (interrupted.engine.getRingLength(), 19200) << "rate " << bad;
            EXPECT_FALSE (CDSP::isUsableSampleRate (bad)) << bad;
        }

        ASSERT_EQ (interrupted.process (x, y, loud), twin.process (x, y, loud)) << "sample " << i;
        ASSERT_EQ (interrupted.engine.maxReduction, twin.engine.maxReduction) << "sample " << i;
    }

    // Next to the 180 rejected above, 181 is accepted, which sets the lower edge between them.
    for (const double usable : { 181.0, 8000.0, 44100.0, 384000.0 })
        EXPECT_TRUE (CDSP::isUsableSampleRate (usable)) << usable;
}

TEST (Engine, AnyFiniteInputGivesAFiniteOutputWithinTheFloatRange)
{
    const double inputs[] = { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                              std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                              1e300, std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min() };
    const Settings settings[] = { { 1.0, 1.0, 0.3, 0.0, 1.0 }, { 1.0, 1.0, 0.0, 1.0, 1.0 }, { 0.0, 0.0, 1.0, 0.5, 0.0 } };

    for (const auto& s : settings)
        for (const double in : inputs)
            for (const bool alternating : { false, true })
            {
                // Constant, then at full swing from sample to sample, then ordinary material again.
                Engine e (44100.0);

                for (int i = 0; i < 8820; ++i)
                {
                    // The first 4410 samples, half a second, hold the extreme value, either
                    // constant or flipping sign each sample; then ordinary sine material follows.
                    const double x = i < 4410 ? (alternating && i % 2 == 1 ? -in : in) : sine (0.5, 100.0, i, 44100.0);
                    const auto [l, r] = e.process (x, alternating ? x : -x, s);
                    // Outputs must stay within the float range, whatever double the input was.
                    ASSERT_TRUE (std::abs (l) <= std::numeric_limits<float>::max()) << in << " sample " << i << ": " << l;
                    ASSERT_TRUE (std::abs (r) <= std::numeric_limits<float>::max()) << in << " sample " << i << ": " << r;
                }
            }
}

TEST (Engine, EnvelopesNeverLingerInTheSubnormalRange)
{
    // After a loud passage the envelopes release towards 0 dB. Unflushed, they would reach the
    // subnormal range (here after about 40 s) and stay there, and every further sample would
    // compute with subnormals, which raises the underflow flag.
    for (const double quiet : { 0.0, std::numeric_limits<double>::denorm_min() * 999.0, 3e-9 })
    {
        // A low rate of 8000 Hz keeps the 60 s of quiet input to 480000 frames.
        Engine e (8000.0);
        const Settings drive { 1.0, 1.0, 0.0, 0.5, 1.0 };

        for (int i = 0; i < 16000; ++i)
            e.process (sine (1.5, 60.0, i, 8000.0) + sine (0.5, 900.0, i, 8000.0), sine (1.2, 60.0, i, 8000.0), drive);

        for (int i = 0; i < 8000 * 60; ++i)
            e.process (quiet, -quiet, drive);

        // Flags are cleared just before the measured second, so only underflows raised by those
        // 8000 frames count.
        std::feclearexcept (FE_ALL_EXCEPT);

        // Inputs as small as 3e-9 must come out as exact zeros once the envelopes have released.
        for (int i = 0; i < 8000; ++i)
            ASSERT_EQ (e.process (quiet, -quiet, drive), std::make_pair (0.0, 0.0));

        EXPECT_FALSE (std::fetestexcept (FE_UNDERFLOW)) << "input " << quiet;
    }
}

TEST (Engine, PreparingCreatesTheWindowTheFirstSampleWouldHaveCreated)
{
    // Prepared ahead, or reset and left to the first sample: the same output, bit for bit.
    Engine lazy (48000.0), prepared (48000.0);
    // Prepared before its first frame, this engine must already hold the 19200-slot window that
    // the other creates on its first sample.
    prepared.engine.prepare (48000.0);
    setBandSplit (prepared.engine, 48000.0);
    EXPECT_EQ (prepared.engine.getRingLength(), 19200);

    for (int i = 0; i < 48000; ++i)
    {
        // Loud for the first half second, then 40 dB quieter, so both attack and release are
        // compared bit for bit.
        const double x = sine (1.2, 50.0, i, 48000.0) * (i < 24000 ? 1.0 : 0.01), y = sine (0.6, 400.0, i, 48000.0);
        ASSERT_EQ (prepared.process (x, y), lazy.process (x, y)) << "sample " << i;
    }

    // A NaN rate must keep the existing window.
    prepared.engine.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (prepared.engine.getRingLength(), 19200) << "an unusable rate changes nothing";
}
