#include "dsp/DSP.h"

#include "dsp/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace quilven::dsp;

constexpr double ln10 = 2.302585092994046;
constexpr double ln001 = -4.605170185988091;
constexpr double attackMs = 8.5;

double decibelsToGain (double dB)
{
    return std::exp (dB / 20.0 * ln10);
}

/** One-pole coefficient that covers 99 % of a step in `ms` milliseconds. */
double smoothingCoefficient (double ms, double sampleRate)
{
    return std::exp (ln001 / (ms * sampleRate * 0.001));
}

double flushSmall (double v)
{
    return std::abs (v) < flushLevel ? 0.0 : v;
}

/** Non-finite samples count as silence so that one bad sample cannot latch the filters. */
double conditionInput (double v)
{
    return std::isfinite (v) ? flushSmall (v) : 0.0;
}

/** Attack while the reduction deepens, release otherwise (a NaN target releases). */
double smoothEnvelope (double target, double envelope, double attack, double release)
{
    return target < envelope ? target + (envelope - target) * attack
                             : target + (envelope - target) * release;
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

void CDSP::reset()
{
    left = {};
    right = {};
    bassEnvelope = midEnvelope = sideEnvelope = 0.0;
    b0 = b1 = b2 = a0 = a1 = a2 = 0.0;
    ring.reset();
}

double CDSP::lowPass (FilterHistory& h, double x) const
{
    const double nb0 = b0 / a0, nb1 = b1 / a0, nb2 = b2 / a0, na1 = -a1 / a0, na2 = -a2 / a0;
    const double y = flushSmall (nb0 * x + nb1 * h.x1 + nb2 * h.x2 + na1 * h.y1 + na2 * h.y2);

    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

double CDSP::updateRms (double peak, double sampleRate)
{
    if (ring == nullptr || sampleRate != ringSampleRate)
    {
        ring.reset();
        ringSampleRate = sampleRate;
        ringLength = ringLengthFor (sampleRate);
        ring.reset (new double[static_cast<size_t> (ringLength)]());
        ringSum = 0.0;
        ringPosition = 0;
    }

    const double squared = peak * peak;
    const double removed = ring[ringPosition];
    ringSum = std::max (0.0, ringSum - removed) + squared;
    ring[ringPosition] = squared;

    if (++ringPosition == ringLength)
        ringPosition = 0;

    return std::sqrt (ringSum / ringLength);
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                      double trim, double amount, double wide, double bass, double out, bool mono)
{
    const double trimGain = decibelsToGain ((1.0 - trim) * -12.0);
    const double drive = decibelsToGain (amount * 20.0);
    const double driveCompensation = decibelsToGain (amount * 10.0);
    const double outputGain = decibelsToGain (out * 12.0 - 6.0);

    const double xL = conditionInput (inL) * trimGain * drive;
    const double xR = conditionInput (inR) * trimGain * drive;

    const double yL = lowPass (left, xL);
    const double yR = lowPass (right, xR);
    const double hL = xL - yL;
    const double hR = xR - yR;

    const double mid = (hL + hR) * 0.5;
    const double side = (hL - hR) * 0.5;

    const double peak = std::fmax (std::abs (yL), std::abs (yR));
    const double rms = updateRms (peak, sampleRate);

    const auto release = releaseTimes (peak, rms);

    const double bassKnee = 22.0 * (1.0 - bass);
    const double reductionBassL = reductionDb (levelDb (yL), 0.0, bassKnee);
    const double reductionBassR = reductionDb (levelDb (yR), 0.0, bassKnee);
    // Linked bass: the deeper reduction; a NaN on the left gives way to the right.
    const double reductionBass = reductionBassL < reductionBassR ? reductionBassL : reductionBassR;
    const double reductionMid = reductionDb (levelDb (mid), 0.0, 22.0);
    const double reductionSide = reductionDb (levelDb (side), 5.0 * wide - 12.5, 22.0);

    maxReduction = std::fmax (maxReduction, decibelsToGain (std::abs (reductionBass)));
    maxReduction = std::fmax (maxReduction, decibelsToGain (std::abs (reductionMid)));
    maxReduction = std::fmax (maxReduction, decibelsToGain (std::abs (reductionSide)));

    const double attack = smoothingCoefficient (attackMs, sampleRate);
    bassEnvelope = smoothEnvelope (reductionBass, bassEnvelope, attack,
                                   smoothingCoefficient (release.bass, sampleRate));
    midEnvelope = smoothEnvelope (reductionMid, midEnvelope, attack,
                                  smoothingCoefficient (release.mid, sampleRate));
    sideEnvelope = smoothEnvelope (reductionSide, sideEnvelope, attack,
                                   smoothingCoefficient (release.side, sampleRate));

    const double gainBass = decibelsToGain (bassEnvelope);
    const double gainMid = decibelsToGain (midEnvelope);
    const double gainSide = decibelsToGain (sideEnvelope);

    const double outputScale = outputGain / driveCompensation;

    *outL = flushSmall (((gainMid * mid + gainSide * side) + gainBass * yL) * outputScale);

    if (! mono)
        *outR = flushSmall (((gainMid * mid - gainSide * side) + gainBass * yR) * outputScale);
}
