#pragma once

#include "dsp/Envelope.h"
#include "dsp/GainComputer.h"
#include "dsp/Memo.h"
#include "dsp/VectorPasses.h"

#include <cmath>
#include <limits>
#include <memory>

/** The glue engine: stereo sample frames, a block or one at a time, in double precision.

    Input trim and drive, a 90 Hz band split into bass and high bands, the high bands turned
    into mid and side, three 100:1 soft-knee compressors (linked bass, mid, side) whose release
    follows the bass band's RMS-to-peak ratio over the last 0.4 s, then the bands summed back
    with an output gain that takes back half of the drive.

    Everything reaches the engine as plain doubles; it knows nothing of hosts. The block driver
    writes the low-pass coefficients before every block and collects `maxReduction` after it.

    The work goes through chunks of up to 64 frames in passes: the filters and the RMS window,
    which depend on the sample before, one frame after the other; levels, release coefficients
    and gains, which do not, two or four frames at a time (VectorPasses.h); the three envelopes
    one frame after the other again. Values derived from unchanged inputs (the gains of the
    controls, the attack and hold coefficients) are kept from chunk to chunk. A frame given to
    `DoProcess` alone is a chunk of one, so both entries give the same bits.

    The exponentials and logarithms are polynomials of the engine's own (FastMath.h), within two
    units in the last place of the C library's: the output follows the formulas to within 1e-9,
    not bit for bit as a step-by-step evaluation with the C library would. */
class CDSP
{
public:
    CDSP() = default;
    CDSP (const CDSP&) = delete;
    CDSP& operator= (const CDSP&) = delete;

    /** Processes one sample frame. In mono only `outL` is written. */
    void DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                    double trim, double amount, double wide, double bass, double out, bool mono);

    /** The values of the five continuous controls. */
    struct Controls
    {
        double trim, amount, wide, bass, out;
    };

    /** Processes a block in place, as `DoProcess` would frame by frame with the same controls
        (the same bits). In mono only `leftSamples` is read and written, and `rightSamples` may
        be the same. */
    void process (double* leftSamples, double* rightSamples, int numFrames, double sampleRate,
                  const Controls& controls, bool mono);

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
    /** The coefficients divided by a0, kept while the block driver writes the same ones. */
    struct NormalisedCoefficients
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double from[6] {};
        bool valid = false;
    };

    /** Direct-form-I history of one channel's low-pass. */
    struct FilterHistory
    {
        /** The low-pass output for the next input, magnitudes below the flush level as 0. */
        double filter (const NormalisedCoefficients& c, double x)
        {
            const double sum = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.a1 * y1 + c.a2 * y2;
            const double y = std::abs (sum) < quilven::dsp::flushLevel ? 0.0 : sum;

            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    using Chunk = quilven::dsp::Chunk;

    void processChunk (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
                       double sampleRate, const Controls& controls);
    void filterAndMeasure (Chunk& chunk, const double* inL, const double* inR, int numFrames, const Controls& controls);
    void followEnvelopes (Chunk& chunk, int numFrames, double sampleRate);

    void normaliseCoefficients();
    void createRmsWindow (double sampleRate);
    void updateMaxReduction (double deepestDb);

    FilterHistory left, right;
    NormalisedCoefficients normalised;

    const quilven::dsp::VectorPasses* passes = &quilven::dsp::widestVectorPasses();
    quilven::dsp::BandComputer bassComputer, midComputer, sideComputer;
    quilven::dsp::Envelope bassEnvelope, midEnvelope, sideEnvelope;
    quilven::dsp::Memo trimGain, drive, driveCompensation, outputGain, attack, bassHold;

    // The deepest reduction (dB) behind the current `maxReduction`, and that value as this
    // engine last left it, so that a value written by the block driver is noticed.
    double maxReductionDb = -std::numeric_limits<double>::infinity(), maxReductionSeen = 0.0;

    std::unique_ptr<double[]> ring;
    int ringLength = 0;
    double ringSum = 0.0;
    int ringPosition = 0;
    double ringSampleRate = 0.0;
};
