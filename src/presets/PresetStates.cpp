/*
 * Turns factory presets into processor states. presetState applies a preset to a fresh processor
 * and saves it, and firstRefusedPreset restores each saved state into another fresh processor and
 * compares every value exactly.
 */
#include "presets/PresetStates.h"

#include "processor/ParameterAssign.h"
#include "processor/PluginProcessor.h"

namespace quilven
{
namespace
{
/** The knobs in the table's order. */
std::array<juce::AudioParameterFloat*, knobCount> knobsOf (QuilvenAudioProcessor& processor)
{
    // Same order as the table's knob rows, so knobs[i] pairs with preset.value (i + 1), after the
    // switch at index 0.
    return { processor.trimParam, processor.amountParam, processor.wideParam, processor.bassParam, processor.outParam };
}

bool holdsPreset (QuilvenAudioProcessor& processor, const FactoryPreset& preset)
{
    // The switch counts as on from 0.5, as the table defines; 1000 thousandths gives 1.0, so on.
    if (processor.enableParam->get() != (preset.value (0) >= 0.5f))
        return false;

    const auto knobs = knobsOf (processor);

    // Exact comparison: preset values are whole value steps, so any other snapping or clamping on
    // restore fails here.
    for (std::size_t i = 0; i < knobCount; ++i)
        if (knobs[i]->get() != preset.value (i + 1))
            return false;

    return true;
}
} // namespace

void applyPreset (QuilvenAudioProcessor& processor, const FactoryPreset& preset)
{
    assign (*processor.enableParam, preset.value (0) >= 0.5f);

    const auto knobs = knobsOf (processor);

    for (std::size_t i = 0; i < knobCount; ++i)
        assign (*knobs[i], preset.value (i + 1));
}

juce::MemoryBlock presetState (const FactoryPreset& preset)
{
    QuilvenAudioProcessor processor;
    applyPreset (processor, preset);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

const char* firstRefusedPreset()
{
    for (const auto& preset : factoryPresets)
    {
        const auto state = presetState (preset);
        QuilvenAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());

        if (! holdsPreset (restored, preset))
            return preset.name;
    }

    return nullptr;
}

const FactoryPreset* findPreset (juce::StringRef name)
{
    for (const auto& preset : factoryPresets)
        if (juce::String (preset.name).equalsIgnoreCase (name) || juce::String (preset.slug).equalsIgnoreCase (name))
            return &preset;

    return nullptr;
}
} // namespace quilven
