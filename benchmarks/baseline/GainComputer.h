#pragma once

#include "baseline/Memo.h"

#include <cmath>
#include <limits>

namespace quilven::baseline
{
/** Magnitudes below this count as silence at the engine's flush points. */
inline constexpr double flushLevel = 1e-8;

/** Level floor in decibels; it lies below every knee, so a silent band never reduces. */
inline constexpr double floorDb = -160.0;

/** The larger of two values, passing over a NaN in either (as std::fmax does), inline. */
inline double maxSkippingNaN (double a, double b)
{
    return (a < b || a != a) ? b : a;
}

/** Level of a sample in decibels, floored at -160 dB for silence. */
inline double levelDb (double v)
{
    return (std::abs (v) < flushLevel || v == 0.0) ? floorDb : 20.0 * std::log10 (std::abs (v));
}

/** Static characteristic of the 100:1 compressors: a quadratic knee 2k wide centred on the
    threshold T, joining the unity line below and the 100:1 line above. With k = 0 the knee
    branch is never reached for a finite level, so a hard knee needs no special case. */
inline double staticCurve (double level, double threshold, double kneeHalfWidth)
{
    if (level <= threshold - kneeHalfWidth)
        return level;

    if (level > threshold + kneeHalfWidth)
        return threshold + (level - threshold) / 100.0;

    const double d = level - threshold + kneeHalfWidth;
    return level - 0.99 * (d * d) / (4.0 * kneeHalfWidth);
}

/** Gain change the curve asks for at a level, 0 or negative, in decibels. */
inline double reductionDb (double level, double threshold, double kneeHalfWidth)
{
    return staticCurve (level, threshold, kneeHalfWidth) - level;
}

/** One band's gain computer: the static curve at the band's threshold and knee, applied to a
    sample. Most samples of most material lie clearly below the knee, where the reduction is
    exactly 0; those skip the logarithm. */
class BandComputer
{
public:
    void setCurve (double newThreshold, double newKneeHalfWidth)
    {
        threshold = newThreshold;
        kneeHalfWidth = newKneeHalfWidth;

        // A millionth below the knee start: far more than the logarithm's rounding, so every
        // magnitude under it has a level below the knee for certain.
        quietBelow = quietMemo.get (threshold - kneeHalfWidth,
                                    [] (double kneeStartDb) { return std::pow (10.0, kneeStartDb / 20.0) * (1.0 - 1e-6); });
    }

    double reduction (double sample) const
    {
        if (std::abs (sample) < quietBelow)
            return 0.0;

        return reductionDb (levelDb (sample), threshold, kneeHalfWidth);
    }

    /** The deeper of two channels' reductions (a NaN on the left gives way to the right).
        The reduction never grows as the level falls, so when one channel is clearly the louder
        its reduction is the deeper and the other one need not be computed. */
    double linkedReduction (double left, double right) const
    {
        const double a = std::abs (left), b = std::abs (right);
        constexpr double clearly = 1.0 + 1e-6;
        constexpr double largest = std::numeric_limits<double>::max();

        if (a < quietBelow && b < quietBelow)
            return 0.0;

        if (a > b * clearly && a <= largest)
            return reduction (left);

        if (b > a * clearly && b <= largest)
            return reduction (right);

        const double l = reduction (left), r = reduction (right);
        return l < r ? l : r;
    }

private:
    double threshold = 0.0, kneeHalfWidth = 0.0, quietBelow = 0.0;
    Memo quietMemo;
};

/** Release times in milliseconds of the three bands. They follow the bass band's RMS-to-peak
    ratio: short for isolated peaks, long for dense material. Once the bass peak falls below
    the running RMS the bass band holds its release at 350 ms. */
struct ReleaseTimes
{
    double bass, mid, side;
};

inline ReleaseTimes releaseTimes (double bassPeak, double bassRms)
{
    const double ratio = (bassRms + 1e-5) / (bassPeak + 1e-5);
    const double followingRatio = 98.4 * ratio + 1.6;

    return { (bassPeak + 1e-5) < (bassRms + 1e-5) ? 350.0 : followingRatio,
             followingRatio,
             348.4 * ratio + 1.6 };
}
} // namespace quilven::baseline
