#pragma once

#include <juce_core/juce_core.h>

/** One --set assignment resolved to the plug-in's parameter ID and a plain 0..1 value. */
struct ParameterSetting
{
    juce::String id;
    float value;
};

/** Reads NAME=VALUE. NAME is a parameter ID (dbAmount) or its name (amount), in any case.
    VALUE is either in the unit and rounding of the editor's display (trim=-3dB, amount=62%,
    out=+0.5dB, enable=off) or, with an ID, a plain number from 0 to 1 (dbAmount=0.62).
    A bad assignment throws a Failure whose one line names the accepted forms. */
ParameterSetting parseSetting (const juce::String& assignment);

/** The plug-in's parameter IDs, in its order. */
const juce::StringArray& parameterIDs();

/** A plain value as the editor shows it: "-3 dB", "62 %", "0.5 dB", "on". */
juce::String displayForm (const juce::String& id, float value);

/** The range as the editor shows it: "-12 .. 0 dB", "off / on". */
juce::String displayRange (const juce::String& id);
