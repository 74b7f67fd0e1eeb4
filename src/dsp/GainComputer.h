#pragma once

#include "dsp/FastMath.h"
#include "dsp/InstructionSet.h"
#include "dsp/Memo.h"
#include "dsp/VectorPasses.h"

#include <cmath>
#include <limits>

namespace quilven::dsp
{
inline namespace QUILVEN_DSP_ISA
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
template <typename Vec>
Vec levelDb (Vec v)
{
    const Vec magnitude = abs (v);
    const auto silent = either (lessThan (magnitude, broadcast<Vec> (flushLevel)), equalTo (v, broadcast<Vec> (0.0)));

    // Silent lanes take the logarithm of 1, which is never out of the polynomial's range.
    return select (silent, broadcast<Vec> (floorDb),
                   8.685889638065035 * fastLog (select (silent, broadcast<Vec> (1.0), magnitude))); // 20 / ln 10
}

/** Static characteristic of the 100:1 compressors: a quadratic knee 2k wide centred on the
    threshold T, joining the unity line below and the 100:1 line above. With k = 0 the knee
    branch is never taken for a finite level, so a hard knee needs no special case (its division
    by zero lands only in lanes that are not selected). */
template <typename Vec>
Vec staticCurve (Vec level, double threshold, double kneeHalfWidth)
{
    const Vec d = level - threshold + kneeHalfWidth;
    const Vec knee = level - 0.99 * (d * d) / (4.0 * kneeHalfWidth);
    const Vec above = threshold + (level - threshold) / 100.0;

    return select (lessOrEqual (level, broadcast<Vec> (threshold - kneeHalfWidth)), level,
                   select (greaterThan (level, broadcast<Vec> (threshold + kneeHalfWidth)), above, knee));
}

/** Gain change the curve asks for at each level, 0 or negative, in decibels. */
template <typename Vec>
Vec reductionDb (Vec level, double threshold, double kneeHalfWidth)
{
    return staticCurve (level, threshold, kneeHalfWidth) - level;
}

inline double levelDb (double v) { return levelDb (broadcast<Vec2> (v))[0]; }

inline double staticCurve (double level, double threshold, double kneeHalfWidth)
{
    return staticCurve (broadcast<Vec2> (level), threshold, kneeHalfWidth)[0];
}

inline double reductionDb (double level, double threshold, double kneeHalfWidth)
{
    return reductionDb (broadcast<Vec2> (level), threshold, kneeHalfWidth)[0];
}

/** A band's reduction for each sample. Most samples of most material lie clearly below the knee,
    where the reduction is exactly 0 whatever the logarithm's last bits; a group of them skips
    the logarithm. */
template <typename Vec>
Vec bandReduction (Vec samples, const Curve& curve)
{
    const auto quiet = lessThan (abs (samples), broadcast<Vec> (curve.quietBelow));

    if (allSet (quiet))
        return broadcast<Vec> (0.0);

    return select (quiet, broadcast<Vec> (0.0), reductionDb (levelDb (samples), curve.threshold, curve.kneeHalfWidth));
}

/** One band's static curve as the controls set it.

    The bass band is linked: its reduction is the deeper of the two channels', and as the
    reduction never grows with the level, that is the reduction of the bass peak, the louder of
    the two (a NaN in one channel gives way to the other). */
class BandComputer
{
public:
    void setCurve (double threshold, double kneeHalfWidth)
    {
        // A millionth below the knee start: far more than the logarithm's rounding, so every
        // magnitude under it has a level below the knee for certain.
        const double quietBelow = quietMemo.get (threshold - kneeHalfWidth, [] (double kneeStartDb)
                                                 { return std::pow (10.0, kneeStartDb / 20.0) * (1.0 - 1e-6); });
        current = { threshold, kneeHalfWidth, quietBelow };
    }

    const Curve& curve() const { return current; }

private:
    Curve current {};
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

template <typename Vec>
ReleaseTimesOf<Vec> releaseTimes (Vec bassPeak, Vec bassRms)
{
    const Vec ratio = (bassRms + 1e-5) / (bassPeak + 1e-5);
    const Vec followingRatio = 98.4 * ratio + 1.6;

    return { select (lessThan (bassPeak + 1e-5, bassRms + 1e-5), broadcast<Vec> (350.0), followingRatio),
             followingRatio,
             348.4 * ratio + 1.6 };
}

inline ReleaseTimes releaseTimes (double bassPeak, double bassRms)
{
    const auto times = releaseTimes (broadcast<Vec2> (bassPeak), broadcast<Vec2> (bassRms));
    return { times.bass[0], times.mid[0], times.side[0] };
}
} // namespace QUILVEN_DSP_ISA
} // namespace quilven::dsp
