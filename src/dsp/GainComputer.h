#pragma once

#include "dsp/FastMath.h"
#include "dsp/Memo.h"

#include <cmath>
#include <limits>

namespace quilven::dsp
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

/** Level of each sample in decibels, floored at -160 dB for silence. */
inline Vec2 levelDb (Vec2 v)
{
    const Vec2 magnitude = abs (v);
    const Mask2 silent = either (lessThan (magnitude, broadcast (flushLevel)), equalTo (v, broadcast (0.0)));

    // Silent lanes take the logarithm of 1, which is never out of the polynomial's range.
    return select (silent, broadcast (floorDb),
                   broadcast (8.685889638065035) * fastLog (select (silent, broadcast (1.0), magnitude))); // 20 / ln 10
}

/** Static characteristic of the 100:1 compressors: a quadratic knee 2k wide centred on the
    threshold T, joining the unity line below and the 100:1 line above. With k = 0 the knee
    branch is never taken for a finite level, so a hard knee needs no special case (its division
    by zero lands only in lanes that are not selected). */
inline Vec2 staticCurve (Vec2 level, double threshold, double kneeHalfWidth)
{
    const Vec2 d = level - threshold + kneeHalfWidth;
    const Vec2 knee = level - 0.99 * (d * d) / (4.0 * kneeHalfWidth);
    const Vec2 above = threshold + (level - threshold) / 100.0;

    return select (lessOrEqual (level, broadcast (threshold - kneeHalfWidth)), level,
                   select (greaterThan (level, broadcast (threshold + kneeHalfWidth)), above, knee));
}

/** Gain change the curve asks for at each level, 0 or negative, in decibels. */
inline Vec2 reductionDb (Vec2 level, double threshold, double kneeHalfWidth)
{
    return staticCurve (level, threshold, kneeHalfWidth) - level;
}

inline double levelDb (double v) { return levelDb (broadcast (v))[0]; }

inline double staticCurve (double level, double threshold, double kneeHalfWidth)
{
    return staticCurve (broadcast (level), threshold, kneeHalfWidth)[0];
}

inline double reductionDb (double level, double threshold, double kneeHalfWidth)
{
    return reductionDb (broadcast (level), threshold, kneeHalfWidth)[0];
}

/** One band's gain computer: the static curve at the band's threshold and knee, applied to
    samples. Most samples of most material lie clearly below the knee, where the reduction is
    exactly 0 whatever the logarithm's last bits; a pair of them skips the logarithm.

    The bass band is linked: its reduction is the deeper of the two channels', and as the
    reduction never grows with the level, that is the reduction of the bass peak, the louder of
    the two (a NaN in one channel gives way to the other). */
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

    Vec2 reduction (Vec2 samples) const
    {
        const Mask2 quiet = lessThan (abs (samples), broadcast (quietBelow));

        if (allSet (quiet))
            return broadcast (0.0);

        return select (quiet, broadcast (0.0), reductionDb (levelDb (samples), threshold, kneeHalfWidth));
    }

private:
    double threshold = 0.0, kneeHalfWidth = 0.0, quietBelow = 0.0;
    Memo quietMemo;
};

/** Release times in milliseconds of the three bands. They follow the bass band's RMS-to-peak
    ratio: short for isolated peaks, long for dense material. Once the bass peak falls below
    the running RMS the bass band holds its release at 350 ms. */
template <typename Value>
struct ReleaseTimesOf
{
    Value bass, mid, side;
};

using ReleaseTimes = ReleaseTimesOf<double>;

inline ReleaseTimesOf<Vec2> releaseTimes (Vec2 bassPeak, Vec2 bassRms)
{
    const Vec2 ratio = (bassRms + 1e-5) / (bassPeak + 1e-5);
    const Vec2 followingRatio = 98.4 * ratio + 1.6;

    return { select (lessThan (bassPeak + 1e-5, bassRms + 1e-5), broadcast (350.0), followingRatio),
             followingRatio,
             348.4 * ratio + 1.6 };
}

inline ReleaseTimes releaseTimes (double bassPeak, double bassRms)
{
    const auto times = releaseTimes (broadcast (bassPeak), broadcast (bassRms));
    return { times.bass[0], times.mid[0], times.side[0] };
}
} // namespace quilven::dsp
