#pragma once

// The plug-in's parameters, written down once. The processor creates them from this table and
// names their saved attributes after it, the editor binds its controls and draws its displays by
// it, the host-boundary guard learns from it which parameters are switches, and the render tool
// reads and prints values by it. Adding a parameter means a row here and its use in the engine.

#include <array>
#include <cstddef>

namespace quilven
{
/** How a knob's 0..1 value reads in the editor's numeric display: the number shown (in decibels
    or percent) is the value times `scale` plus `offset`. Whole-number displays cut the fraction
    off toward zero; the others show `decimals` places. */
struct DisplayRule
{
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

struct ParameterRow
{
    const char* id;
    const char* name;
    /** Plain value, 0..1 like every value of every parameter. */
    float defaultValue;
    /** Two states, on at 0.5 or more; otherwise a knob snapping to `valueStep`. */
    bool isSwitch;
    /** Knobs only. */
    DisplayRule display;
};

/** The step knob values snap to. */
constexpr float valueStep = 0.001f;

/** The power switch, then the knobs in the order in which the engine takes them
    (CDSP::DoProcess) and the editor shows them. */
inline constexpr std::array<ParameterRow, 6> parameterTable { {
    { "dbEnable", "Enable", 1.0f, true, {} },
    { "dbTrim", "Trim", 1.0f, false, { "dB", 12.0f, -12.0f, 0 } },
    { "dbAmount", "Amount", 0.5f, false, { "%", 100.0f, 0.0f, 0 } },
    { "dbWide", "Wide", 0.3f, false, { "%", 100.0f, 0.0f, 0 } },
    { "dbBass", "Bass", 0.0f, false, { "%", 100.0f, 0.0f, 0 } },
    { "dbOut", "Out", 0.5f, false, { "dB", 12.0f, -6.0f, 1 } },
} };

inline constexpr const ParameterRow& powerSwitch = parameterTable[0];
constexpr std::size_t knobCount = parameterTable.size() - 1;

/** The knobs by their role in the engine, in table order. */
enum class Knob : std::size_t { trim, amount, wide, bass, out };

/** The knob at `index`, 0 to knobCount - 1. */
constexpr const ParameterRow& knobRow (std::size_t index) { return parameterTable[index + 1]; }
constexpr const ParameterRow& knobRow (Knob knob) { return knobRow (static_cast<std::size_t> (knob)); }

static_assert ([] {
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        if (parameterTable[i].isSwitch != (i == 0))
            return false;
    return true;
}(), "the power switch comes first and is the only switch");
} // namespace quilven
