#include "ParameterUnits.h"

#include "Failure.h"
#include "processor/DisplayUnits.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace
{
constexpr const char* enableID = quilven::powerSwitch.id;

/** Null for the power switch, which has no display. */
const quilven::DisplayUnit* displayUnitFor (const juce::String& id)
{
    for (const auto& unit : quilven::displayUnits)
        if (id == unit.parameterID)
            return &unit;

    return nullptr;
}

/** The name users type: the ID without its "db". */
juce::String nameOf (const juce::String& id)
{
    return id.fromFirstOccurrenceOf ("db", false, false).toLowerCase();
}

/** The digits a display shows for `number`: whole numbers cut toward zero, the others rounded
    to their places as the C library formats them; a minus when the number is below zero. */
juce::String displayDigits (const quilven::DisplayUnit& unit, double number)
{
    const double magnitude = std::abs (number);
    char text[32] = {};

    if (unit.decimals == 0)
        std::snprintf (text, sizeof (text), "%.0f", std::trunc (magnitude));
    else
        std::snprintf (text, sizeof (text), "%.*f", unit.decimals, magnitude);

    return (number < 0.0 ? "-" : "") + juce::String (text);
}

/** What the plug-in keeps of a plain value: its parameters snap to a step of 0.001 the way the
    framework's ranges do, in single precision. The displays show that value, so the tool works
    with it too (0.75 is kept as 0.75000006, which the Trim display truncates to -2 dB). */
float storedValue (double plain)
{
    static const juce::NormalisableRange<float> range (0.0f, 1.0f, 0.001f);
    return range.snapToLegalValue ((float) plain);
}

float gridValue (int k)
{
    return storedValue (k / 1000.0);
}

juce::String unitRange (const quilven::DisplayUnit& unit)
{
    return displayDigits (unit, unit.shownValue (0.0f)) + ".." + displayDigits (unit, unit.shownValue (1.0f)) + unit.unit;
}

juce::String acceptedForms()
{
    juce::StringArray forms { "enable=on|off" };

    for (const auto& unit : quilven::displayUnits)
        forms.add (nameOf (unit.parameterID) + "=" + unitRange (unit));

    return "accepted: " + forms.joinIntoString (", ") + ", or an ID (" + parameterIDs().joinIntoString (" ")
         + ") with a plain value from 0 to 1";
}

[[noreturn]] void refuse (const juce::String& problem)
{
    throw Failure { problem + "; " + acceptedForms() };
}

/** The plain value on the plug-in's grid that the display shows as `number`, nearest to the
    exact inverse of the display's scaling. */
float plainValueShowing (const quilven::DisplayUnit& unit, double number, const juce::String& assignment)
{
    const auto wanted = displayDigits (unit, number);
    const double exact = (number - unit.offset) / unit.scale;
    const int centre = (int) std::lround (exact * 1000.0);
    std::optional<int> best;

    // One display step is at most a few dozen grid steps wide, and the nearest grid value that
    // reads right lies within a handful of steps of the exact inverse.
    for (int k = std::max (0, centre - 50); k <= std::min (1000, centre + 50); ++k)
        if (displayDigits (unit, unit.shownValue (gridValue (k))) == wanted
            && (! best || std::abs (gridValue (k) - exact) < std::abs (gridValue (*best) - exact)))
            best = k;

    if (! best)
        refuse (assignment + ": no setting of the knob shows " + wanted + " " + unit.unit);

    return gridValue (*best);
}

float parseEnable (const juce::String& value, bool plainAllowed, const juce::String& assignment)
{
    if (value.equalsIgnoreCase ("on"))
        return 1.0f;

    if (value.equalsIgnoreCase ("off"))
        return 0.0f;

    if (plainAllowed && value.isNotEmpty() && value.containsOnly ("0123456789.eE+-"))
    {
        const double v = value.getDoubleValue();

        if (v >= 0.0 && v <= 1.0)
            return (float) v;
    }

    refuse (assignment + ": the power switch is on or off");
}
} // namespace

const juce::StringArray& parameterIDs()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray result { enableID };

        for (const auto& unit : quilven::displayUnits)
            result.add (unit.parameterID);

        return result;
    }();

    return ids;
}

ParameterSetting parseSetting (const juce::String& assignment)
{
    const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

    if (! assignment.contains ("=") || key.isEmpty())
        refuse ("--set needs NAME=VALUE, not " + assignment);

    juce::String id;
    bool byID = false;

    for (const auto& candidate : parameterIDs())
    {
        if (key.equalsIgnoreCase (candidate))
            byID = true;
        else if (! key.equalsIgnoreCase (nameOf (candidate)))
            continue;

        id = candidate;
        break;
    }

    if (id.isEmpty())
        refuse ("unknown parameter ID " + key);

    if (value.containsChar (','))
        refuse (assignment + ": a decimal comma; write the decimal point (" + value.replaceCharacter (',', '.') + ")");

    const auto* unit = displayUnitFor (id);

    if (unit == nullptr)
        return { id, parseEnable (value, byID, assignment) };

    // The number, then the unit: -3dB, +0.5 dB, 62%.
    const auto number = value.initialSectionContainingOnly ("+-0123456789.");
    const auto unitText = value.substring (number.length()).trim();
    const bool isNumber = number.isNotEmpty() && number.containsAnyOf ("0123456789")
                       && number.lastIndexOfAnyOf ("+-") <= 0 && number.indexOfChar ('.') == number.lastIndexOfChar ('.');

    const auto plainRefusal = "value for " + id + " must be a number from 0 to 1 or " + unitRange (*unit) + ", not " + value;

    if (! isNumber)
        refuse (byID ? plainRefusal : assignment + ": not a number");

    if (unitText.isEmpty())
    {
        const double v = number.getDoubleValue();

        if (! byID)
            refuse (assignment + ": the unit is required (" + nameOf (id) + "=" + unitRange (*unit) + ")");

        if (! (v >= 0.0 && v <= 1.0))
            refuse (plainRefusal);

        return { id, storedValue (v) };
    }

    if (! unitText.equalsIgnoreCase (unit->unit))
        refuse (assignment + ": unknown unit " + unitText.quoted() + ", " + nameOf (id) + " is in " + unit->unit);

    const int places = number.containsChar ('.') ? number.fromLastOccurrenceOf (".", false, false).length() : 0;

    if (places > unit->decimals)
        refuse (assignment + ": the display shows " + (unit->decimals == 0 ? juce::String ("whole numbers")
                                                                           : juce::String (unit->decimals) + " decimal place(s)"));

    const double v = number.getDoubleValue();
    const double low = unit->shownValue (0.0f), high = unit->shownValue (1.0f);

    if (! (v >= low - 1.0e-9 && v <= high + 1.0e-9))
        refuse (assignment + ": outside " + unitRange (*unit));

    return { id, plainValueShowing (*unit, v, assignment) };
}

juce::String displayForm (const juce::String& id, float value)
{
    if (const auto* unit = displayUnitFor (id))
        return displayDigits (*unit, unit->shownValue (value)) + " " + unit->unit;

    return value >= 0.5f ? "on" : "off";
}

juce::String displayRange (const juce::String& id)
{
    if (const auto* unit = displayUnitFor (id))
        return displayDigits (*unit, unit->shownValue (0.0f)) + " .. " + displayDigits (*unit, unit->shownValue (1.0f))
             + " " + unit->unit;

    return "off / on";
}
