#pragma once

// The factory presets, written down once. The build writes the VST3 preset files and the LV2
// presets from this table, the render tool loads them by name, and the tests check that every
// written preset loads into the real plug-in with exactly these values.

#include "processor/ParameterTable.h"

#include <array>
#include <cstddef>

namespace quilven
{
struct FactoryPreset
{
    const char* name;
    /** Used for the preset file's name and the LV2 preset's URI. */
    const char* slug;
    /** Each parameter's value in the table's order, in thousandths: whole value steps, so the
        value is exactly what the plug-in's snapping keeps. */
    std::array<int, parameterTable.size()> thousandths;

    float value (std::size_t parameter) const { return valueStep * static_cast<float> (thousandths[parameter]); }
};

inline constexpr std::array<FactoryPreset, 6> factoryPresets { {
    { "Drum Bus", "drum-bus", { 1000, 1000, 650, 300, 300, 500 } },
    { "Mix Bus", "mix-bus", { 1000, 1000, 450, 300, 100, 500 } },
    { "Mastering Touch", "mastering-touch", { 1000, 1000, 250, 400, 0, 500 } },
    { "Tight Low End", "tight-low-end", { 1000, 1000, 500, 300, 800, 500 } },
    { "Wide Pads", "wide-pads", { 1000, 1000, 450, 1000, 0, 500 } },
    { "Heavy Glue", "heavy-glue", { 1000, 750, 1000, 200, 500, 450 } },
} };

static_assert ([] {
    for (const auto& preset : factoryPresets)
        for (std::size_t i = 0; i < parameterTable.size(); ++i)
            if (preset.thousandths[i] < 0 || preset.thousandths[i] > 1000
                || (parameterTable[i].isSwitch && preset.thousandths[i] % 1000 != 0))
                return false;
    return true;
}(), "every preset value lies in 0..1 and a switch is fully on or off");
} // namespace quilven
