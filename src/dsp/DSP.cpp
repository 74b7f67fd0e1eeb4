#include "dsp/DSP.h"

#include "dsp/GainStaging.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace quilven::dsp;

namespace
{
constexpr double attackMs = 8.5;

double flushSmall (double v)
{
    return std::abs (v) < flushLevel ? 0.0 : v;
}

/** The largest input magnitude the engine takes; anything beyond is clamped to it.

    From input to output the engine amplifies by at most about 26 (+16 dB of fixed gain at full
    drive and output, times the band split's worst overshoot of the bass and high bands, a little
    over 4 at any usable rate), and for the first milliseconds of a burst the envelopes have not
    yet pulled it down. So an input near the top of the single-precision range (a "full-scale"
    float of 3.4e38) would come out beyond it, as infinity, and a double input near its own top
    would overflow in the drive and poison the filters with NaN. At a 64th of the float range the
    output stays finite in single precision, while the bound lies some 700 dB above full scale,
    where no real signal ever gets. */
constexpr double maxInput = std::numeric_limits<float>::max() / 64.0;

/** Non-finite samples count as silence so that one bad sample cannot latch the filters. */
double conditionInput (double v)
{
    return std::isfinite (v) ? std::clamp (flushSmall (v), -maxInput, maxInput) : 0.0;
}
} // namespace

int CDSP::ringLengthFor (double sampleRate)
{
    // Far beyond any real rate; keeps an absurd host value from overflowing the length.
    constexpr int maxLength = 1 << 22;
    const double n = 0.4 * sampleRate;

    if (! (n >= 1.0))
        return 1;

    return n < maxLength ? static_cast<int> (n) : maxLength;
}

bool CDSP::isUsableSampleRate (double sampleRate)
{
    // At or below twice the crossover, sin (w) of the band split is no longer positive and its
    // poles leave the unit circle; 0, negative, infinite and NaN rates fail the same test.
    return sampleRate > 2.0 * crossoverHz && sampleRate < std::numeric_limits<double>::infinity();
}

void CDSP::reset()
{
    left = {};
    right = {};
    bassEnvelope.reset();
    midEnvelope.reset();
    sideEnvelope.reset();
    b0 = b1 = b2 = a0 = a1 = a2 = 0.0;
    ring.reset();
}

void CDSP::prepare (double sampleRate)
{
    if (! isUsableSampleRate (sampleRate))
        return;

    reset();
    createRmsWindow (sampleRate);
}

void CDSP::normaliseCoefficients()
{
    const double raw[6] = { b0, b1, b2, a0, a1, a2 };

    if (normalised.valid && std::equal (raw, raw + 6, normalised.from))
        return;

    normalised = { b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0, { b0, b1, b2, a0, a1, a2 }, true };
}

void CDSP::createRmsWindow (double sampleRate)
{
    ring.reset();
    ringSampleRate = sampleRate;
    ringLength = ringLengthFor (sampleRate);
    ring.reset (new double[static_cast<size_t> (ringLength)]());
    ringSum = 0.0;
    ringPosition = 0;
}

void CDSP::updateMaxReduction (double deepestDb)
{
    if (maxReduction != maxReductionSeen)
        maxReductionDb = -std::numeric_limits<double>::infinity();

    // The factor grows with the depth, so a depth no deeper than before cannot raise it.
    if (deepestDb > maxReductionDb)
    {
        maxReductionDb = deepestDb;
        maxReduction = maxSkippingNaN (maxReduction, decibelsToGain (deepestDb));
    }

    maxReductionSeen = maxReduction;
}

/** Frame after frame: input conditioning, the band split and the RMS window. The
    filters and the window are worked on in local copies, which the compiler can keep in
    registers, and stored back at the end. */
void CDSP::filterAndMeasure (Chunk& c, const double* inL, const double* inR, int numFrames, const Controls& controls)
{
    const double inputGain = trimGain.get (controls.trim, [] (double t) { return decibelsToGain (trimDb (t)); });
    const double driveGain = drive.get (controls.amount, [] (double a) { return decibelsToGain (driveDb (a)); });
    const NormalisedCoefficients coefficients = normalised;
    FilterHistory historyL = left, historyR = right;
    double* const window = ring.get();
    double sum = ringSum;
    int position = ringPosition;

    for (int i = 0; i < numFrames; ++i)
    {
        const double xL = conditionInput (inL[i]) * inputGain * driveGain;
        const double xR = conditionInput (inR[i]) * inputGain * driveGain;
        const double yL = historyL.filter (coefficients, xL);
        const double yR = historyR.filter (coefficients, xR);
        const double peak = maxSkippingNaN (std::abs (yL), std::abs (yR));

        // The window holds the squared peaks of its length; its sum is kept as it slides.
        const double squared = peak * peak;
        sum = std::max (0.0, sum - window[position]) + squared;
        window[position] = squared;

        if (++position == ringLength)
            position = 0;

        c.xL[i] = xL;
        c.xR[i] = xR;
        c.yL[i] = yL;
        c.yR[i] = yR;
        c.peak[i] = peak;
        c.meanSquare[i] = sum / ringLength;
    }

    left = historyL;
    right = historyR;
    ringSum = sum;
    ringPosition = position;

    for (int i = numFrames; i < numFrames + 3; ++i)
        c.xL[i] = c.xR[i] = c.yL[i] = c.yR[i] = c.peak[i] = c.meanSquare[i] = 0.0;
}

/** Frame after frame: the envelopes, each depending on the one before. */
void CDSP::followEnvelopes (Chunk& c, int numFrames, double sampleRate)
{
    const double attackCoefficient = attack.get (sampleRate, [] (double fs) { return smoothingCoefficient (attackMs, fs); });

    Envelope bass = bassEnvelope, mid = midEnvelope, side = sideEnvelope; // in registers

    for (int i = 0; i < numFrames; ++i)
    {
        c.envelopeBass[i] = bass.follow (c.reductionBass[i], attackCoefficient, c.releaseBass[i]);
        c.envelopeMid[i] = mid.follow (c.reductionMid[i], attackCoefficient, c.releaseMid[i]);
        c.envelopeSide[i] = side.follow (c.reductionSide[i], attackCoefficient, c.releaseSide[i]);
    }

    bassEnvelope = bass;
    midEnvelope = mid;
    sideEnvelope = side;

    for (int i = numFrames; i < numFrames + 3; ++i)
        c.envelopeBass[i] = c.envelopeMid[i] = c.envelopeSide[i] = 0.0;
}

void CDSP::processChunk (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
                         double sampleRate, const Controls& controls)
{
    normaliseCoefficients();

    if (ring == nullptr || sampleRate != ringSampleRate)
        createRmsWindow (sampleRate);

    bassComputer.setCurve (0.0, 22.0 * (1.0 - controls.bass));
    midComputer.setCurve (0.0, 22.0);
    sideComputer.setCurve (5.0 * controls.wide - 12.5, 22.0);

    const ChunkSettings settings {
        bassComputer.curve(), midComputer.curve(), sideComputer.curve(), sampleRate,
        bassHold.get (samplesIn (350.0, sampleRate), coefficientForSamples<double>),
        outputGain.get (controls.out, [] (double o) { return decibelsToGain (outputDb (o)); })
            / driveCompensation.get (controls.amount, [] (double a) { return decibelsToGain (driveCompensationDb (a)); })
    };

    // A frame or two alone (DoProcess) costs less in pairs than in wider groups; every width gives
    // the same bits.
    const auto& vectorPasses = numFrames <= 2 ? quilven::dsp::baselinePasses : *passes;

    Chunk chunk;
    filterAndMeasure (chunk, inL, inR, numFrames, controls);
    updateMaxReduction (vectorPasses.reduce (chunk, numFrames, settings));
    followEnvelopes (chunk, numFrames, sampleRate);
    vectorPasses.output (chunk, outL, outR, numFrames, settings);
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                      double trim, double amount, double wide, double bass, double out, bool mono)
{
    // Without a usable rate there is no filter and no RMS window (a NaN rate would even replace
    // the window at every sample): the frame passes through and the engine stays as it was.
    if (! isUsableSampleRate (sampleRate))
    {
        *outL = inL;

        if (! mono)
            *outR = inR;

        return;
    }

    processChunk (&inL, &inR, outL, mono ? nullptr : outR, 1, sampleRate, { trim, amount, wide, bass, out });
}

void CDSP::process (double* leftSamples, double* rightSamples, int numFrames, double sampleRate, const Controls& controls,
                    bool mono)
{
    if (! isUsableSampleRate (sampleRate))
        return;

    for (int start = 0; start < numFrames; start += quilven::dsp::chunkLength)
        processChunk (leftSamples + start, rightSamples + start, leftSamples + start, mono ? nullptr : rightSamples + start,
                      std::min (quilven::dsp::chunkLength, numFrames - start), sampleRate, controls);
}
