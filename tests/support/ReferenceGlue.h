#pragma once

#include <vector>

/** The glue engine's per-sample formulas transcribed step by step, without any caching: the
    reference the optimised engine must match bit for bit, and the baseline it is timed against. */
class ReferenceGlue
{
public:
    /** Clears filters and envelopes and forgets the RMS window, as the engine's reset does. */
    void reset();

    /** Writes the 90 Hz band-split coefficients for a sample rate, as the block driver does. */
    void setBandSplit (double sampleRate);

    void process (double inL, double inR, double* outL, double* outR, double sampleRate,
                  double trim, double amount, double wide, double bass, double out, bool mono);

    /** Whether an envelope has crept into the subnormal range, as these formulas let it after a
        long release; the engine flushes it there without a change in any output bit. */
    bool hasSubnormalEnvelope() const;

    double maxReduction = 0.0;

private:
    double b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;
    double lx1 = 0, lx2 = 0, ly1 = 0, ly2 = 0;
    double rx1 = 0, rx2 = 0, ry1 = 0, ry2 = 0;
    double bassEnv = 0, midEnv = 0, sideEnv = 0;
    std::vector<double> ring;
    double ringSum = 0, ringRate = 0;
    int ringPos = 0;
};
