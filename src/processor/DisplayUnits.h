#pragma once

#include <array>

namespace quilven
{
/** How a knob's 0..1 parameter reads in the editor's numeric display: the number shown (in
    decibels or percent) is the value times `scale` plus `offset`. Whole-number displays cut the
    fraction off toward zero; the others show `decimals` places. Shared by the editor and the
    command-line renderer, so that a value typed there reads the same here. */
struct DisplayUnit
{
    const char* parameterID;
    const char* unit;
    float scale;
    float offset;
    int decimals;

    /** Computed in single precision, as the parameter is a float; only the result is widened. */
    constexpr double shownValue (float parameterValue) const noexcept
    {
        return static_cast<double> (parameterValue * scale + offset);
    }
};

/** In knob order: Trim, Amount, Wide, Bass, Out. */
constexpr std::array<DisplayUnit, 5> displayUnits { {
    { "dbTrim", "dB", 12.0f, -12.0f, 0 },
    { "dbAmount", "%", 100.0f, 0.0f, 0 },
    { "dbWide", "%", 100.0f, 0.0f, 0 },
    { "dbBass", "%", 100.0f, 0.0f, 0 },
    { "dbOut", "dB", 12.0f, -6.0f, 1 },
} };
} // namespace quilven
