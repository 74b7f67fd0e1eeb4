#pragma once

#include <vector>

/** The true peak of one channel after ITU-R BS.1770: the largest absolute value of the signal
    between its samples, read from a polyphase oversampler (16 points per sample up to 48 kHz,
    8 up to 96 kHz, 4 above) instead of the standard's minimum of 4.

    Error bound, for material with nothing above 0.4535 of the sample rate (20 kHz at 44.1 kHz):
    the interpolation filter is flat to within 0.003 dB there (Kaiser window, beta 6.76, 48 taps
    per phase, 70 dB stop band), and a peak lies within 1/32 sample of a point read, where such a
    signal has fallen by at most (2 pi 0.4535 / 32)^2 / 2 = 0.4 % of the peak (Bernstein's
    inequality), 0.034 dB. The reading is at most 0.04 dB below the peak of the continuous
    signal, and never above it by more than the 0.003 dB ripple. */
class TruePeakMeter
{
public:
    explicit TruePeakMeter (double sampleRate);

    /** The linear true peak of `numSamples` samples, silence assumed before and after them. */
    double measure (const float* samples, int numSamples) const;

    int pointsPerSample() const noexcept { return factor; }

private:
    int factor;
    std::vector<float> phases; // factor phases of `taps` coefficients each, in reverse order
};
