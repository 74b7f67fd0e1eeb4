#pragma once

// The factory presets as states of the processor: what the build writes into the preset files
// and what the render tool applies.

#include "presets/FactoryPresets.h"

#include <juce_core/juce_core.h>

class QuilvenAudioProcessor;

namespace quilven
{
/** Sets every parameter to the preset's value, as a user edit does. */
void applyPreset (QuilvenAudioProcessor& processor, const FactoryPreset& preset);

/** The processor's saved state with the preset's values. */
juce::MemoryBlock presetState (const FactoryPreset& preset);

/** The first preset whose state, restored into a fresh processor, does not give exactly the
    values of its table row (the processor would refuse or change it), or nothing. */
const char* firstRefusedPreset();

/** The preset named `name` (its name or file name, in any case), or nothing. */
const FactoryPreset* findPreset (juce::StringRef name);
} // namespace quilven
