#pragma once

#include "baseline/Memo.h"

#include <cmath>
#include <limits>

namespace quilven::baseline
{
inline double decibelsToGain (double dB)
{
    return std::exp (dB / 20.0 * 2.302585092994046);
}

/** One-pole coefficient that covers 99 % of a step in the given number of samples. */
inline double coefficientForSamples (double samples)
{
    return std::exp (-4.605170185988091 / samples);
}

/** The number of samples in `ms` milliseconds, as the coefficients count them. */
inline double samplesIn (double ms, double sampleRate)
{
    return ms * sampleRate * 0.001;
}

/** One-pole coefficient that covers 99 % of a step in `ms` milliseconds. */
inline double smoothingCoefficient (double ms, double sampleRate)
{
    return coefficientForSamples (samplesIn (ms, sampleRate));
}

/** 0 for a value in the subnormal range, the value otherwise.

    An envelope releases towards 0 dB by multiplying its distance with a coefficient just below 1,
    so without this it creeps down through the subnormal range, where every operation on it is many
    times slower, and settles on the smallest subnormal, which the rounding of that product keeps
    for ever. The signal flush level (1e-8) is no use here: the envelope is in decibels, and 1e-8 dB
    is still a gain other than 1. Below the smallest normal double, though, the flush changes no
    sample: the band's gain is exactly 1 either way, and every non-zero reduction a later sample can
    bring is so much larger (the smallest is around 1e-31 dB) that subtracting the remnant or 0 from
    it gives the same bits. */
inline double flushSubnormal (double v)
{
    return std::abs (v) < std::numeric_limits<double>::min() ? 0.0 : v;
}

/** A band's smoothed reduction in decibels: it follows a deepening reduction with the attack
    coefficient and everything else with the band's release coefficient. */
class Envelope
{
public:
    void reset() { value = 0.0; }

    /** `releaseCoefficient` is only asked for when it can change the result. */
    template <typename ReleaseCoefficient>
    void follow (double target, double attackCoefficient, ReleaseCoefficient&& releaseCoefficient)
    {
        if (target < value)
            value = target + (value - target) * attackCoefficient;
        else if (value == target)
            value = target + 0.0; // the release coefficient would only multiply a zero
        else
            value = target + (value - target) * releaseCoefficient();

        value = flushSubnormal (value);
    }

    /** The linear gain the band applies. */
    double gain() { return gainMemo.get (value, decibelsToGain); }

private:
    double value = 0.0;
    Memo gainMemo;
};
} // namespace quilven::baseline
