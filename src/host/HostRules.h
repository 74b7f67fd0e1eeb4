#pragma once

// What the plug-in accepts from a host, whatever the plug-in format: the rates and block lengths
// it prepares for and the one rule by which it takes a parameter value. The VST3 and the LV2
// host-boundary guards both hold hosts to these.

#include <algorithm>
#include <cmath>
#include <optional>

namespace quilven::host
{
/** Below 1 kHz the engine's 90 Hz band split is near or past Nyquist, where its low-pass turns
    unstable; no audio runs there. */
constexpr double lowestSampleRate = 1000.0;

/** The longest block the framework is prepared for; longer blocks are cut into pieces. */
constexpr int largestPreparedBlock = 1 << 16;

inline bool isAcceptedSampleRate (double sampleRate)
{
    return std::isfinite (sampleRate) && sampleRate >= lowestSampleRate;
}

/** A 0..1 value as the plug-in takes it: within 0..1; NaN is the range's start for a knob, as a
    NaN knob value already is inside the processor, and no change at all for a switch. */
inline std::optional<double> acceptedValue (bool isSwitch, double value)
{
    if (std::isnan (value))
        return isSwitch ? std::nullopt : std::optional<double> (0.0);

    return std::clamp (value, 0.0, 1.0);
}
} // namespace quilven::host
