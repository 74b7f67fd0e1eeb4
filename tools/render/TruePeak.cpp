#include "TruePeak.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int taps = 48;        // per phase, a multiple of the 8 partial sums below
constexpr double kaiserBeta = 6.76; // 70 dB stop-band attenuation

/** The modified Bessel function of the first kind, order 0, from its power series. */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; term > 1.0e-12 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}

/** Eight independent partial sums, which the compiler turns into vector instructions without
    being allowed to reorder floating-point additions. */
float dot (const float* a, const float* b)
{
    float partial[8] = {};

    for (int k = 0; k < taps; k += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += a[k + j] * b[k + j];

    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}
} // namespace

TruePeakMeter::TruePeakMeter (double sampleRate)
    : factor (sampleRate <= 48000.0 ? 16 : sampleRate <= 96000.0 ? 8 : 4),
      phases ((size_t) (factor * taps))
{
    // A windowed-sinc low-pass at the input's Nyquist frequency, at the oversampled rate, split
    // into its phases; each phase scaled to unity gain at 0 Hz so that a steady level reads the same
    // on every phase.
    const int length = factor * taps;
    const double centre = (length - 1) / 2.0;

    for (int p = 0; p < factor; ++p)
    {
        double sum = 0.0;
        float* phase = phases.data() + (size_t) (p * taps);

        for (int k = 0; k < taps; ++k)
        {
            const int m = p + k * factor;
            const double x = (m - centre) / factor;
            const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double ratio = (m - centre) / (centre + 1.0);
            const double window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) / besselI0 (kaiserBeta);
            phase[taps - 1 - k] = (float) (sinc * window);
            sum += sinc * window;
        }

        for (int k = 0; k < taps; ++k)
            phase[k] = (float) (phase[k] / sum);
    }
}

double TruePeakMeter::measure (const float* samples, int numSamples) const
{
    if (numSamples <= 0)
        return 0.0;

    // Silence on both sides, so that the filter rings out past the first and last samples.
    std::vector<float> padded ((size_t) numSamples + 2 * taps, 0.0f);
    std::copy (samples, samples + numSamples, padded.begin() + taps);

    float highest = 0.0f, lowest = 0.0f;

    for (int n = 0; n + taps <= (int) padded.size(); ++n)
        for (int p = 0; p < factor; ++p)
        {
            const float value = dot (padded.data() + n, phases.data() + (size_t) (p * taps));
            highest = std::max (highest, value);
            lowest = std::min (lowest, value);
        }

    return std::max ((double) highest, -(double) lowest);
}
