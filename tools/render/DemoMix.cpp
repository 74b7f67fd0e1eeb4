/*
 * Synthesises a stereo test bus sample by sample at a fixed tempo. Each sample's time is split
 * into beat and eighth-note phases, which restart the drum and bass envelopes and choose the bass
 * note and the bar's chord. A fixed random seed makes the noise in the snare and hats repeat
 * between runs. After the loop, the whole buffer is scaled to a fixed peak.
 */
#include "DemoMix.h"

#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr double tempo = 120.0;

double noteHz (int midiNote)
{
    // Equal temperament from note 69 at 440 Hz: note 36 gives 440 * 2^(-33/12), about 65.4 Hz.
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

/** Kick: a pitch-swept sine with a fast decay. */
double kick (double t)
{
    // The pitch sweeps from 135 Hz at the hit down towards 45 Hz.
    const double pitch = 45.0 + 90.0 * std::exp (-t * 30.0);
    return std::sin (twoPi * pitch * t) * std::exp (-t * 7.0);
}

/** Snare: noise and a 190 Hz body. */
double snare (double t, juce::Random& random)
{
    return (0.6 * (random.nextDouble() * 2.0 - 1.0) + 0.5 * std::sin (twoPi * 190.0 * t)) * std::exp (-t * 18.0);
}

double hat (double t, juce::Random& random)
{
    return (random.nextDouble() * 2.0 - 1.0) * std::exp (-t * 90.0);
}

/** A soft saw from a few harmonics. */
double saw (double hz, double t)
{
    double v = 0.0;

    for (int k = 1; k <= 6; ++k)
        v += std::sin (twoPi * hz * k * t) / k;

    return v * 0.5;
}
} // namespace

juce::AudioBuffer<float> makeDemoMix (double sampleRate, double seconds)
{
    const int numSamples = (int) (sampleRate * seconds);
    // At 120 BPM a beat lasts 0.5 s and an eighth lasts 0.25 s.
    const double beat = 60.0 / tempo;
    const int bassLine[] = { 36, 36, 43, 41, 36, 36, 39, 41 };
    const int chords[][3] = { { 60, 63, 67 }, { 58, 62, 65 }, { 56, 60, 63 }, { 55, 58, 62 } };

    juce::AudioBuffer<float> mix (2, numSamples);
    juce::Random random (2026);

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double inBeat = std::fmod (t, beat);
        const int beatIndex = (int) (t / beat);
        const double inEighth = std::fmod (t, beat * 0.5);
        const int bar = beatIndex / 4;

        const double drums = 0.9 * kick (inBeat)
                           + (beatIndex % 2 == 1 ? 0.5 * snare (inBeat, random) : 0.0);
        const double hats = 0.12 * hat (inEighth, random);
        // A new bass note starts every eighth, and the eight notes repeat every 2 s. The first
        // exponential term is a quick attack from zero at each eighth.
        const double bass = 0.45 * saw (noteHz (bassLine[(int) (t / (beat * 0.5)) % 8]), t)
                          * (1.0 - std::exp (-inEighth * 200.0)) * std::exp (-inEighth * 3.0);

        double pad = 0.0;

        // The chord changes every four-beat bar (2 s), and the four chords repeat every 8 s.
        // Offsetting time by each note shifts its phase.
        for (int note : chords[bar % 4])
            pad += 0.07 * saw (noteHz (note), t + 0.0005 * note);

        mix.setSample (0, i, (float) (drums + bass + pad + hats * 0.6));
        mix.setSample (1, i, (float) (drums + bass + pad * 0.8 + hats));
    }

    // Leave the bus the headroom a mix engineer leaves it: peaks at -6 dBFS.
    mix.applyGain (0.5f / mix.getMagnitude (0, numSamples));
    return mix;
}
