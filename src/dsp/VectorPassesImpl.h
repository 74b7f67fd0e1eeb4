#pragma once

// The passes over a chunk that take a group of frames at a time, for the vector width `Vec`
// of the instruction set this file is compiled for (see VectorPasses.h). Included only by
// VectorPasses_<instruction set>.cpp.

#include "dsp/Envelope.h"
#include "dsp/FastMath.h"
#include "dsp/GainComputer.h"
#include "dsp/VectorPasses.h"

#include <algorithm>
#include <limits>

namespace quilven::dsp
{
inline namespace QUILVEN_DSP_ISA
{
template <typename Vec>
Vec maxSkippingNaN (Vec a, Vec b)
{
    return select (either (lessThan (a, b), notEqualTo (a, a)), b, a);
}

template <typename Vec>
Vec flushSmall (Vec v)
{
    return select (lessThan (abs (v), broadcast<Vec> (flushLevel)), broadcast<Vec> (0.0), v);
}

/** The first `count` frames of a group. */
template <typename Vec>
void storeFrames (double* p, Vec v, int count)
{
    if (count == lanesOf<Vec>)
        storeGroup (p, v);
    else
        for (int lane = 0; lane < count; ++lane)
            p[lane] = v[lane];
}

template <typename Vec>
double reduce (Chunk& c, int numFrames, const ChunkSettings& settings)
{
    constexpr int lanes = lanesOf<Vec>;
    const double sampleRate = settings.sampleRate;
    Vec deepest = broadcast<Vec> (-std::numeric_limits<double>::infinity());

    for (int i = 0; i < numFrames; i += lanes)
    {
        const Vec yL = loadGroup<Vec> (c.yL + i), yR = loadGroup<Vec> (c.yR + i);
        const Vec hL = loadGroup<Vec> (c.xL + i) - yL;
        const Vec hR = loadGroup<Vec> (c.xR + i) - yR;
        const Vec mid = (hL + hR) * 0.5;
        const Vec side = (hL - hR) * 0.5;
        storeGroup (c.mid + i, mid);
        storeGroup (c.side + i, side);

        const Vec peak = loadGroup<Vec> (c.peak + i);
        const Vec bass = bandReduction (peak, settings.bass);
        const Vec midReduction = bandReduction (mid, settings.mid);
        const Vec sideReduction = bandReduction (side, settings.side);
        storeGroup (c.reductionBass + i, bass);
        storeGroup (c.reductionMid + i, midReduction);
        storeGroup (c.reductionSide + i, sideReduction);

        // The deepest of the three (NaNs passed over); lanes past the last frame repeat the
        // group's first, a real frame.
        Vec depth = maxSkippingNaN (maxSkippingNaN (abs (bass), abs (midReduction)), abs (sideReduction));

        for (int lane = numFrames - i; lane < lanes; ++lane)
            depth[lane] = depth[0];

        deepest = maxSkippingNaN (deepest, depth);

        // While the bass release follows the ratio it equals the mid release and shares its
        // coefficient; held, it takes the 350 ms one.
        const auto times = releaseTimes (peak, squareRoot (loadGroup<Vec> (c.meanSquare + i)));
        const Vec midRelease = coefficientForSamples (samplesIn (times.mid, sampleRate));
        storeGroup (c.releaseMid + i, midRelease);
        storeGroup (c.releaseSide + i, coefficientForSamples (samplesIn (times.side, sampleRate)));
        storeGroup (c.releaseBass + i,
                    select (notEqualTo (times.bass, times.mid), broadcast<Vec> (settings.holdCoefficient), midRelease));
    }

    double result = deepest[0];

    for (int lane = 1; lane < lanes; ++lane)
        result = maxSkippingNaN (result, deepest[lane]);

    return result;
}

template <typename Vec>
void output (const Chunk& c, double* outL, double* outR, int numFrames, const ChunkSettings& settings)
{
    constexpr int lanes = lanesOf<Vec>;
    const double scale = settings.outputScale;

    for (int i = 0; i < numFrames; i += lanes)
    {
        const Vec gainBass = decibelsToGain (loadGroup<Vec> (c.envelopeBass + i));
        const Vec gainMid = decibelsToGain (loadGroup<Vec> (c.envelopeMid + i));
        const Vec gainSide = decibelsToGain (loadGroup<Vec> (c.envelopeSide + i));
        const Vec mid = loadGroup<Vec> (c.mid + i), side = loadGroup<Vec> (c.side + i);
        const int frames = std::min (lanes, numFrames - i);

        storeFrames (outL + i, flushSmall (((gainMid * mid + gainSide * side) + gainBass * loadGroup<Vec> (c.yL + i)) * scale),
                     frames);

        if (outR != nullptr)
            storeFrames (outR + i, flushSmall (((gainMid * mid - gainSide * side) + gainBass * loadGroup<Vec> (c.yR + i)) * scale),
                         frames);
    }
}
} // namespace QUILVEN_DSP_ISA
} // namespace quilven::dsp
