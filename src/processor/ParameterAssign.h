#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quilven
{
/** Float tolerance for "the parameter already holds this value": the difference is at most the
    smallest normal float or one epsilon of the larger magnitude. Non-finite values only match
    exactly, so a NaN never matches. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** Sets a float parameter as a user edit does, snapped and clamped by its range, and tells the
    host and the listeners; a value within float tolerance of the current one changes nothing. */
inline void assign (juce::AudioParameterFloat& parameter, float value)
{
    if (! approximatelyEqual (value, parameter.get()))
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

/** Switches a two-state parameter as a user edit does, only when its state differs. */
inline void assign (juce::AudioParameterBool& parameter, bool on)
{
    if (parameter.get() != on)
        parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace quilven
