// The engine computes what the step-by-step transcription of its formulas computes, over long
// and varied material. Its exponentials and logarithms are polynomials of its own rather than
// the C library's, each within two units in the last place, so the bits differ; the output
// stays within 1e-9 of the reference and the block's largest reduction within 1e-9 dB.

#include "dsp/BandSplit.h"
#include "dsp/DSP.h"
#include "support/ReferenceGlue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** One stretch of material: its rate, its length, how it sounds and how the knobs move. */
struct Segment
{
    double rate;
    int samples;
    bool resetFirst;
    bool mono;
    double level;          // 0 gives digital silence
    bool automate;         // parameters move every sample
    double trim, amount, wide, bass, out;
    bool releasedToSubnormal = false; // the reference's envelopes have reached the subnormal range
    bool clamped = false;             // input beyond the float range: reductions of some 700 dB
};

constexpr double tolerance = 1e-9;

/** Within the tolerance, absolute; NaN only where the reference has NaN. Where the input is
    clamped the outputs reach 1e37 while the envelopes pull down by 700 dB, and no double
    computation that is not bit for bit the same comes within an absolute 1e-9 there: the
    tolerance is then relative to the reference's output. */
::testing::AssertionResult closeTo (double engine, double reference, bool relative)
{
    if (std::isnan (engine) && std::isnan (reference))
        return ::testing::AssertionSuccess();

    const double scale = relative ? std::max (1.0, std::abs (reference)) : 1.0;

    if (std::abs (engine - reference) <= tolerance * scale)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << std::setprecision (17) << engine << " vs " << reference;
}

/** The largest reduction factors in decibels within the tolerance (both 0 when nothing ran). */
::testing::AssertionResult sameReductionDb (double engine, double reference)
{
    if (engine == reference || std::abs (20.0 * std::log10 (engine) - 20.0 * std::log10 (reference)) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << std::setprecision (17) << engine << " vs " << reference;
}
} // namespace

TEST (EngineMatchesReference, WithinToleranceOverVariedMaterial)
{
    const Segment segments[] = {
        { 48000.0, 48000, true, false, 0.8, false, 1.0, 0.5, 0.3, 0.0, 0.5 },
        { 48000.0, 9600, false, false, 0.0, false, 1.0, 0.5, 0.3, 0.0, 0.5 },   // silence, then
        { 48000.0, 24000, false, false, 0.3, true, 0.8, 0.2, 0.9, 0.7, 0.6 },   // material returns
        { 48000.0, 12000, false, false, 1.5, false, 1.0, 1.0, 0.0, 1.0, 1.0 },  // hard bass knee
        { 44100.0, 30000, false, false, 0.6, true, 0.3, 0.7, 0.5, 0.2, 0.4 },   // new rate, no reset
        { 44100.0, 4410, false, false, 0.0, false, 0.3, 0.7, 0.5, 0.2, 0.4 },
        { 96000.0, 40000, true, false, 0.9, false, 0.5, 0.9, 0.1, 0.5, 0.5 },
        { 96000.0, 20000, false, true, 0.7, true, 1.0, 0.4, 0.3, 0.3, 0.5 },    // mono
        { 48000.0, 30000, true, false, 1e-9, false, 1.0, 0.5, 0.3, 0.0, 0.5 },  // below the flush level
        { 48000.0, 60000, false, false, 0.5, true, 0.0, 0.0, 1.0, 0.0, 0.0 },
        // Loud, then a long silence in which the envelopes' release reaches the subnormal range
        // (the engine flushes them there), then material again.
        { 8000.0, 16000, true, false, 1.5, false, 1.0, 1.0, 0.0, 0.5, 1.0 },
        { 8000.0, 560000, false, false, 0.0, false, 1.0, 1.0, 0.0, 0.5, 1.0, true },
        { 8000.0, 16000, false, false, 0.02, true, 1.0, 1.0, 0.0, 0.5, 1.0 },
        { 8000.0, 16000, false, false, 0.8, false, 1.0, 1.0, 0.0, 0.5, 1.0 },
        // Beyond the float range: clamped at the input.
        { 48000.0, 4800, false, false, 1e39, false, 1.0, 1.0, 0.3, 1.0, 1.0, false, true },
    };

    CDSP engine;
    ReferenceGlue reference;
    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    long long frame = 0;

    for (const auto& s : segments)
    {
        if (s.resetFirst || frame == 0)
        {
            engine.reset();
            reference.reset();
        }

        quilven::dsp::setBandSplit (engine, s.rate);
        reference.setBandSplit (s.rate);

        for (int i = 0; i < s.samples; ++i, ++frame)
        {
            const double t = i / s.rate;
            const double beat = std::fmod (t, 0.5);
            double l = s.level * (0.7 * std::exp (-beat * 9.0) * std::sin (twoPi * 55.0 * t)
                                  + 0.2 * std::sin (twoPi * 660.0 * t) + 0.1 * noise (random));
            double r = s.level * (0.7 * std::exp (-beat * 9.0) * std::sin (twoPi * 55.0 * t)
                                  - 0.25 * std::sin (twoPi * 990.0 * t) + 0.1 * noise (random));

            if (frame % 7919 == 0)
                l = std::numeric_limits<double>::quiet_NaN();

            if (s.mono)
                r = l;

            const double wobble = s.automate ? 0.5 + 0.5 * std::sin (twoPi * 0.7 * t) : 1.0;
            const double trim = s.trim * wobble, amount = s.amount * wobble, wide = s.wide,
                         bass = s.bass * wobble, out = s.out;

            double engineL = 0.0, engineR = -1.0, referenceL = 0.0, referenceR = -1.0;
            engine.DoProcess (l, r, &engineL, &engineR, s.rate, trim, amount, wide, bass, out, s.mono);
            reference.process (l, r, &referenceL, &referenceR, s.rate, trim, amount, wide, bass, out, s.mono);

            ASSERT_TRUE (closeTo (engineL, referenceL, s.clamped)) << "frame " << frame;
            ASSERT_TRUE (closeTo (engineR, referenceR, s.clamped)) << "frame " << frame;

            if (frame % 512 == 511)
            {
                ASSERT_TRUE (sameReductionDb (engine.maxReduction, reference.maxReduction)) << "frame " << frame;
                engine.maxReduction = reference.maxReduction = 0.0;
            }
        }

        if (s.releasedToSubnormal)
            EXPECT_TRUE (reference.hasSubnormalEnvelope()) << "segment ending at frame " << frame;
    }
}
