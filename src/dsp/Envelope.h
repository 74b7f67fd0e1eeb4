#pragma once

#include "dsp/Memo.h"

#include <cmath>

namespace quilven::dsp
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
    }

    /** The linear gain the band applies. */
    double gain() { return gainMemo.get (value, decibelsToGain); }

private:
    double value = 0.0;
    Memo gainMemo;
};
} // namespace quilven::dsp
