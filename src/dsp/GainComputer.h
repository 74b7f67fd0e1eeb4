#pragma once

#include <cmath>

namespace quilven::dsp
{
/** Magnitudes below this count as silence at the engine's flush points. */
inline constexpr double flushLevel = 1e-8;

/** Level floor in decibels; it lies below every knee, so a silent band never reduces. */
inline constexpr double floorDb = -160.0;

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
} // namespace quilven::dsp
