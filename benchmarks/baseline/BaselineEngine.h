#pragma once

#include "baseline/Envelope.h"
#include "baseline/GainComputer.h"
#include "baseline/Memo.h"

#include <limits>
#include <memory>

/** The glue engine as it stood before it was rebuilt for speed (libm's exp and log10, values
    worked out on demand), kept unchanged as the benchmark's baseline beside the reference
    transcription. What follows is its own description.

    The glue engine: one stereo sample frame at a time, in double precision.

    Input trim and drive, a 90 Hz band split into bass and high bands, the high bands turned
    into mid and side, three 100:1 soft-knee compressors (linked bass, mid, side) whose release
    follows the bass band's RMS-to-peak ratio over the last 0.4 s, then the bands summed back
    with an output gain that takes back half of the drive.

    Everything reaches the engine as plain doubles; it knows nothing of hosts or buffers. The
    block driver writes the low-pass coefficients before every block and collects
    `maxReduction` after it. Values derived from unchanged inputs are reused and work whose
    result cannot change is skipped, without changing a single bit of the output at any real
    sample rate. */
class BaselineEngine
{
public:
    BaselineEngine() = default;
    BaselineEngine (const BaselineEngine&) = delete;
    BaselineEngine& operator= (const BaselineEngine&) = delete;

    /** Processes one sample frame. In mono only `outL` is written. */
    void DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                    double trim, double amount, double wide, double bass, double out, bool mono);

    /** Clears filters, envelopes and coefficients and releases the RMS window, which the next
        sample allocates afresh. The window's sample rate and `maxReduction` are kept. */
    void reset();

    /** Resets, then creates the empty RMS window for the rate right away, as the first sample at
        that rate would: the same state, but allocated here rather than on the audio thread
        whenever the engine first runs (which may be long after the start, if it began bypassed).
        An unusable rate changes nothing. */
    void prepare (double sampleRate);

    /** Low-pass coefficients of the band split, un-normalised (a0 is not 1). */
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0;

    /** Largest reduction factor (linear, 1 or more) since the block driver last cleared it. */
    double maxReduction = 0.0;

    /** The band split's crossover frequency. */
    static constexpr double crossoverHz = 90.0;

    /** Whether the engine can run at a rate: finite and above twice the crossover. At any other
        rate `DoProcess` passes the frame through and leaves the engine untouched. */
    static bool isUsableSampleRate (double sampleRate);

    /** Length of the RMS window at a sample rate: 0.4 s, at least one sample. */
    static int ringLengthFor (double sampleRate);

    int getRingLength() const noexcept { return ring != nullptr ? ringLength : 0; }

private:
    /** Direct-form-I history of one channel's low-pass. */
    struct FilterHistory
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    /** The coefficients divided by a0, kept while the block driver writes the same ones. */
    struct NormalisedCoefficients
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double from[6] {};
        bool valid = false;
    };

    class ReleaseCoefficients;

    void normaliseCoefficients();
    double lowPass (FilterHistory& history, double x) const;
    void createRmsWindow (double sampleRate);
    void updateRmsWindow (double peak, double sampleRate);
    double rms() const;
    void updateMaxReduction (double bassDb, double midDb, double sideDb);

    FilterHistory left, right;
    NormalisedCoefficients normalised;

    quilven::baseline::BandComputer bassComputer, midComputer, sideComputer;
    quilven::baseline::Envelope bassEnvelope, midEnvelope, sideEnvelope;
    quilven::baseline::Memo trimGain, drive, driveCompensation, outputGain, attack, bassHold;

    // The deepest reduction (dB) behind the current `maxReduction`, and that value as this
    // engine last left it, so that a value written by the block driver is noticed.
    double maxReductionDb = -std::numeric_limits<double>::infinity(), maxReductionSeen = 0.0;

    std::unique_ptr<double[]> ring;
    int ringLength = 0;
    double ringSum = 0.0;
    int ringPosition = 0;
    double ringSampleRate = 0.0;
};
