#include "baseline/BaselineEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace quilven::baseline;

namespace
{
constexpr double attackMs = 8.5;

double flushSmall (double v)
{
    return std::abs (v) < flushLevel ? 0.0 : v;
}

/** The largest input magnitude the engine takes; anything beyond is clamped to it.

    From input to output the engine amplifies by at most about 26 (+16 dB of fixed gain at full
    drive and output, times the band split's worst overshoot of the bass and high bands, a little
    over 4 at any usable rate), and for the first milliseconds of a burst the envelopes have not
    yet pulled it down. So an input near the top of the single-precision range (a "full-scale"
    float of 3.4e38) would come out beyond it, as infinity, and a double input near its own top
    would overflow in the drive and poison the filters with NaN. At a 64th of the float range the
    output stays finite in single precision, while the bound lies some 700 dB above full scale,
    where no real signal ever gets. */
constexpr double maxInput = std::numeric_limits<float>::max() / 64.0;

/** Non-finite samples count as silence so that one bad sample cannot latch the filters. */
double conditionInput (double v)
{
    return std::isfinite (v) ? std::clamp (flushSmall (v), -maxInput, maxInput) : 0.0;
}
} // namespace

int BaselineEngine::ringLengthFor (double sampleRate)
{
    // Far beyond any real rate; keeps an absurd host value from overflowing the length.
    constexpr int maxLength = 1 << 22;
    const double n = 0.4 * sampleRate;

    if (! (n >= 1.0))
        return 1;

    return n < maxLength ? static_cast<int> (n) : maxLength;
}

bool BaselineEngine::isUsableSampleRate (double sampleRate)
{
    // At or below twice the crossover, sin (w) of the band split is no longer positive and its
    // poles leave the unit circle; 0, negative, infinite and NaN rates fail the same test.
    return sampleRate > 2.0 * crossoverHz && sampleRate < std::numeric_limits<double>::infinity();
}

void BaselineEngine::reset()
{
    left = {};
    right = {};
    bassEnvelope.reset();
    midEnvelope.reset();
    sideEnvelope.reset();
    b0 = b1 = b2 = a0 = a1 = a2 = 0.0;
    ring.reset();
}

void BaselineEngine::prepare (double sampleRate)
{
    if (! isUsableSampleRate (sampleRate))
        return;

    reset();
    createRmsWindow (sampleRate);
}

void BaselineEngine::normaliseCoefficients()
{
    const double raw[6] = { b0, b1, b2, a0, a1, a2 };

    if (normalised.valid && std::equal (raw, raw + 6, normalised.from))
        return;

    normalised = { b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0, { b0, b1, b2, a0, a1, a2 }, true };
}

double BaselineEngine::lowPass (FilterHistory& h, double x) const
{
    const auto& c = normalised;
    const double y = flushSmall (c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 + c.a1 * h.y1 + c.a2 * h.y2);

    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

void BaselineEngine::createRmsWindow (double sampleRate)
{
    ring.reset();
    ringSampleRate = sampleRate;
    ringLength = ringLengthFor (sampleRate);
    ring.reset (new double[static_cast<size_t> (ringLength)]());
    ringSum = 0.0;
    ringPosition = 0;
}

void BaselineEngine::updateRmsWindow (double peak, double sampleRate)
{
    if (ring == nullptr || sampleRate != ringSampleRate)
        createRmsWindow (sampleRate);

    const double squared = peak * peak;
    const double removed = ring[ringPosition];
    ringSum = std::max (0.0, ringSum - removed) + squared;
    ring[ringPosition] = squared;

    if (++ringPosition == ringLength)
        ringPosition = 0;
}

double BaselineEngine::rms() const
{
    return std::sqrt (ringSum / ringLength);
}

void BaselineEngine::updateMaxReduction (double bassDb, double midDb, double sideDb)
{
    if (maxReduction != maxReductionSeen)
        maxReductionDb = -std::numeric_limits<double>::infinity();

    // The factor grows with the depth, so the deepest of the three (NaNs passed over) gives the
    // largest factor, and a depth no deeper than before cannot raise it.
    const double deepest = maxSkippingNaN (maxSkippingNaN (std::abs (bassDb), std::abs (midDb)), std::abs (sideDb));

    if (deepest > maxReductionDb)
    {
        maxReductionDb = deepest;
        maxReduction = maxSkippingNaN (maxReduction, decibelsToGain (deepest));
    }

    maxReductionSeen = maxReduction;
}

/** The three bands' release coefficients for one sample, each worked out on first use: a sample
    whose envelopes all attack or hold needs none. While the bass release follows the ratio it
    equals the mid release and shares its coefficient; the bass hold time is kept between samples. */
class BaselineEngine::ReleaseCoefficients
{
public:
    ReleaseCoefficients (BaselineEngine& e, double bassPeak, double fs) : engine (e), peak (bassPeak), sampleRate (fs) {}

    double bass()
    {
        if (times().bass != times().mid)
            return engine.bassHold.get (samplesIn (times().bass, sampleRate), coefficientForSamples);

        return mid();
    }

    double mid() { return once (midCoefficient, times().mid); }
    double side() { return once (sideCoefficient, times().side); }

private:
    const ReleaseTimes& times()
    {
        if (! cachedTimes)
            cachedTimes = releaseTimes (peak, engine.rms());

        return *cachedTimes;
    }

    double once (std::optional<double>& coefficient, double ms)
    {
        if (! coefficient)
            coefficient = coefficientForSamples (samplesIn (ms, sampleRate));

        return *coefficient;
    }

    BaselineEngine& engine;
    double peak, sampleRate;
    std::optional<ReleaseTimes> cachedTimes;
    std::optional<double> midCoefficient, sideCoefficient;
};

void BaselineEngine::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                      double trim, double amount, double wide, double bass, double out, bool mono)
{
    // Without a usable rate there is no filter and no RMS window (a NaN rate would even replace
    // the window at every sample): the frame passes through and the engine stays as it was.
    if (! isUsableSampleRate (sampleRate))
    {
        *outL = inL;

        if (! mono)
            *outR = inR;

        return;
    }

    const double inputGain = trimGain.get (trim, [] (double t) { return decibelsToGain ((1.0 - t) * -12.0); });
    const double driveGain = drive.get (amount, [] (double a) { return decibelsToGain (a * 20.0); });

    const double xL = conditionInput (inL) * inputGain * driveGain;
    const double xR = conditionInput (inR) * inputGain * driveGain;

    normaliseCoefficients();
    const double yL = lowPass (left, xL);
    const double yR = lowPass (right, xR);
    const double hL = xL - yL;
    const double hR = xR - yR;

    const double mid = (hL + hR) * 0.5;
    const double side = (hL - hR) * 0.5;

    const double peak = maxSkippingNaN (std::abs (yL), std::abs (yR));
    updateRmsWindow (peak, sampleRate);

    bassComputer.setCurve (0.0, 22.0 * (1.0 - bass));
    midComputer.setCurve (0.0, 22.0);
    sideComputer.setCurve (5.0 * wide - 12.5, 22.0);

    const double reductionBass = bassComputer.linkedReduction (yL, yR);
    const double reductionMid = midComputer.reduction (mid);
    const double reductionSide = sideComputer.reduction (side);

    updateMaxReduction (reductionBass, reductionMid, reductionSide);

    const double attackCoefficient = attack.get (sampleRate, [] (double fs) { return smoothingCoefficient (attackMs, fs); });
    ReleaseCoefficients release (*this, peak, sampleRate);
    bassEnvelope.follow (reductionBass, attackCoefficient, [&] { return release.bass(); });
    midEnvelope.follow (reductionMid, attackCoefficient, [&] { return release.mid(); });
    sideEnvelope.follow (reductionSide, attackCoefficient, [&] { return release.side(); });

    const double gainBass = bassEnvelope.gain();
    const double gainMid = midEnvelope.gain();
    const double gainSide = sideEnvelope.gain();

    const double outputScale = outputGain.get (out, [] (double o) { return decibelsToGain (o * 12.0 - 6.0); })
                             / driveCompensation.get (amount, [] (double a) { return decibelsToGain (a * 10.0); });


    *outL = flushSmall (((gainMid * mid + gainSide * side) + gainBass * yL) * outputScale);

    if (! mono)
        *outR = flushSmall (((gainMid * mid - gainSide * side) + gainBass * yR) * outputScale);
}
