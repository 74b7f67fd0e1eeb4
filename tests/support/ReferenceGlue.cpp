/*
 * Computes a stereo glue compressor one sample at a time, recomputing every gain and coefficient
 * on each call. Each call applies the input gains, conditions the input and splits each channel
 * with a low-pass biquad. The remainder is turned into mid and side, and three reductions are
 * computed: one shared by both bass channels, one for mid and one for side. Each reduction passes
 * a soft-knee curve and a smoothed envelope whose release follows the ratio of a 0.4 s RMS window
 * to the current bass peak. Filter history, envelopes, the RMS ring and maxReduction persist
 * between calls, so after reset setBandSplit must run before process.
 */
#include "support/ReferenceGlue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Computes e to the power dB/20 times ln 10, so 20 dB gives 10 and -6 dB gives about 0.501.
double dbToLin (double dB) { return std::exp (dB / 20 * 2.302585092994046); }
// Per-sample smoothing factor for a time in milliseconds: a longer time or a higher rate puts it
// closer to 1, so the envelope moves more slowly.
double coef (double ms, double fs) { return std::exp (-4.605170185988091 / (ms * fs * 0.001)); }
// Zeroes magnitudes under 1e-8 so decaying filter and output values never linger near zero; NaN
// passes through, since the comparison is false.
double flush (double v) { return std::abs (v) < 1e-8 ? 0.0 : v; }
double condition (double v)
{
    const double bound = std::numeric_limits<float>::max() / 64.0;
    return std::isfinite (v) ? std::clamp (flush (v), -bound, bound) : 0.0;
}

// Anything under 1e-8 maps to a floor of -160 dB instead of the log of zero.
double level (double v) { return (std::abs (v) < 1e-8 || v == 0) ? -160.0 : 20 * std::log10 (std::abs (v)); }

// Static curve in dB with threshold T and knee half-width k: unchanged below the knee, 100:1 above
// it, quadratic between. At L = T + k both sides agree; for example T 0, k 22, L 22 gives 0.22.
// With k 0 the first two tests cover every level, so the division by 4k is never reached.
double curve (double L, double T, double k)
{
    if (L <= T - k)
        return L;
    if (L > T + k)
        return T + (L - T) / 100;
    return L - 0.99 * ((L - T + k) * (L - T + k)) / (4 * k);
}

// E is the envelope and R the new reduction in dB; a deeper (lower) target takes the attack
// factor, otherwise the release factor, and the factor weighs the old envelope.
double smooth (double R, double E, double attack, double release)
{
    return R < E ? R + (E - R) * attack : R + (E - R) * release;
}
} // namespace

// Coefficients are zeroed too, so setBandSplit must run again before process, whose filter divides
// by a0; maxReduction keeps its value.
void ReferenceGlue::reset()
{
    b0 = b1 = b2 = a0 = a1 = a2 = 0;
    lx1 = lx2 = ly1 = ly2 = rx1 = rx2 = ry1 = ry2 = 0;
    bassEnv = midEnv = sideEnv = 0;
    // An empty ring makes the next process call rebuild the RMS window.
    ring.clear();
}

bool ReferenceGlue::hasSubnormalEnvelope() const
{
    for (const double e : { bassEnv, midEnv, sideEnv })
        if (std::fpclassify (e) == FP_SUBNORMAL)
            return true;

    return false;
}

void ReferenceGlue::setBandSplit (double fs)
{
    // Builds low-pass biquad coefficients left unnormalised; process divides each one by a0 on
    // every sample.
    const double w = 565.4866776461628 / fs;
    const double alpha = std::sin (w) / 1.6;
    a0 = 1 + alpha;
    a1 = -2 * std::cos (w);
    a2 = 1 - alpha;
    b1 = 1 - std::cos (w);
    b0 = b2 = 0.5 * (1 - std::cos (w));
}

void ReferenceGlue::process (double inL, double inR, double* outL, double* outR, double fs,
                             double trim, double amount, double wide, double bass, double out, bool mono)
{
    // 1. gains
    const double trimGain = dbToLin ((1 - trim) * -12);
    const double drive = dbToLin (amount * 20);
    const double comp = dbToLin (amount * 10);
    const double outGain = dbToLin (out * 12 - 6);

    // 2. input conditioning; non-finite samples count as silence, magnitudes beyond a 64th of
    //    the float range are clamped to it
    const double xL = condition (inL) * trimGain * drive;
    const double xR = condition (inR) * trimGain * drive;

    // 3. band split, direct form I
    const double yL = flush (b0 / a0 * xL + b1 / a0 * lx1 + b2 / a0 * lx2 + -a1 / a0 * ly1 + -a2 / a0 * ly2);
    lx2 = lx1; lx1 = xL; ly2 = ly1; ly1 = yL;
    const double yR = flush (b0 / a0 * xR + b1 / a0 * rx1 + b2 / a0 * rx2 + -a1 / a0 * ry1 + -a2 / a0 * ry2);
    rx2 = rx1; rx1 = xR; ry2 = ry1; ry1 = yR;
    // The high band is the input minus its low-pass output, so the two bands sum back to the
    // input.
    const double hL = xL - yL, hR = xR - yR;

    // 4. mid and side
    const double M = (hL + hR) * 0.5, S = (hL - hR) * 0.5;

    // 5. bass peak
    const double P = std::fmax (std::abs (yL), std::abs (yR));

    // 6. RMS window
    if (ring.empty() || fs != ringRate)
    {
        ringRate = fs;
        const double n = 0.4 * fs;
        // Holds 0.4 s of samples, at least one entry (also for a zero or NaN rate) and at most 1
        // << 22; at 48 kHz that is 19200.
        ring.assign (! (n >= 1.0) ? 1u : n < (1 << 22) ? (size_t) n : (size_t) (1 << 22), 0.0);
        ringSum = 0;
        ringPos = 0;
    }

    const int N = (int) ring.size();
    const double removed = ring[(size_t) ringPos];
    // The floor at zero stops rounding drift in the running sum from going negative under the
    // square root.
    ringSum = std::max (0.0, ringSum - removed) + P * P;
    ring[(size_t) ringPos] = P * P;
    const double rms = std::sqrt (ringSum / N);
    ringPos = ringPos + 1 == N ? 0 : ringPos + 1;

    // 7-8. ratio and time constants
    const double V = (rms + 1e-5) / (P + 1e-5);
    // V compares the window's RMS to the current peak, and the 1e-5 offsets make silence give 1.
    // Release grows with V: at V 1, mid gets 100 ms and side gets 350 ms.
    const double bassRelease = (P + 1e-5) < (rms + 1e-5) ? 350 : 98.4 * V + 1.6;
    const double midRelease = 98.4 * V + 1.6;
    const double sideRelease = 348.4 * V + 1.6;

    // 9-11. levels, static curves, reductions
    const double kBass = 22 * (1 - bass);
    const double RbL = curve (level (yL), 0, kBass) - level (yL);
    const double RbR = curve (level (yR), 0, kBass) - level (yR);
    // The deeper of the two channel reductions drives both bass channels.
    const double Rb = RbL < RbR ? RbL : RbR;
    const double Rm = curve (level (M), 0, 22) - level (M);
    // The side threshold runs from -12.5 dB at wide 0 to -7.5 dB at wide 1.
    const double Rs = curve (level (S), 5 * wide - 12.5, 22) - level (S);

    // 12. meter figure
    maxReduction = std::fmax (maxReduction, dbToLin (std::abs (Rb)));
    maxReduction = std::fmax (maxReduction, dbToLin (std::abs (Rm)));
    maxReduction = std::fmax (maxReduction, dbToLin (std::abs (Rs)));

    // 13. smoothing
    bassEnv = smooth (Rb, bassEnv, coef (8.5, fs), coef (bassRelease, fs));
    midEnv = smooth (Rm, midEnv, coef (8.5, fs), coef (midRelease, fs));
    sideEnv = smooth (Rs, sideEnv, coef (8.5, fs), coef (sideRelease, fs));
    const double Gb = dbToLin (bassEnv), Gm = dbToLin (midEnv), Gs = dbToLin (sideEnv);

    // 14. output
    const double kOut = outGain / comp;
    *outL = flush (((Gm * M + Gs * S) + Gb * yL) * kOut);

    // In mono only the left output is written; *outR keeps what the caller left there.
    if (! mono)
        *outR = flush (((Gm * M - Gs * S) + Gb * yR) * kOut);
}
