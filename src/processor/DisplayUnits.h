#pragma once

#include "processor/ParameterTable.h"

namespace quilven
{
/** A knob's parameter ID with the rule its display follows. */
struct DisplayUnit : DisplayRule
{
    const char* parameterID;
};

/** The knobs' display rules by parameter ID, in knob order, as the parameter table gives them. */
constexpr std::array<DisplayUnit, knobCount> displayUnits = [] {
    std::array<DisplayUnit, knobCount> units {};

    for (std::size_t i = 0; i < knobCount; ++i)
        units[i] = { knobRow (i).display, knobRow (i).id };

    return units;
}();
} // namespace quilven
