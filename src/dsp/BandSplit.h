#pragma once

#include "dsp/DSP.h"

#include <cmath>

namespace quilven::dsp
{
/** Writes the band split's 90 Hz, Q 0.8 second-order low-pass into the engine, un-normalised,
    for a sample rate. Any engine with the six coefficient members takes it (the benchmarks' copy
    of an earlier engine does). */
template <typename Engine>
void setBandSplit (Engine& engine, double sampleRate)
{
    const double w = 565.4866776461628 / sampleRate; // 2 pi 90 Hz
    const double alpha = std::sin (w) / 1.6;
    const double cosW = std::cos (w);

    engine.a0 = 1.0 + alpha;
    engine.a1 = -2.0 * cosW;
    engine.a2 = 1.0 - alpha;
    engine.b1 = 1.0 - cosW;
    engine.b0 = engine.b2 = 0.5 * (1.0 - cosW);
}
} // namespace quilven::dsp
