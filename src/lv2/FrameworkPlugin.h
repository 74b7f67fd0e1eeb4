#pragma once

// The framework's LV2 plug-in and editor, under the names the module's guard reaches them by
// (src/lv2/Lv2Wrapper.cpp compiles the framework's wrapper with its entry points renamed).

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace juce
{
class AudioProcessor;
}

// Compiled with the renames, the LV2 headers declare these themselves.
#ifndef lv2_descriptor
extern "C"
{
const LV2_Descriptor* JuceLv2Descriptor (uint32_t index);
const LV2UI_Descriptor* JuceLv2uiDescriptor (uint32_t index);
}
#endif

namespace quilven::lv2
{
/** The processor inside an instance the framework's wrapper created. */
juce::AudioProcessor& processorOf (LV2_Handle frameworkInstance);

/** Gives the wrapper's audio buffer the length of the largest block again, in the storage it
    already has. The wrapper sizes that buffer to each block keeping its contents, and the
    framework keeps them without a new allocation only when the buffer shrinks: a block longer
    than the one before would allocate on the audio thread. */
void spreadAudioBuffer (LV2_Handle frameworkInstance);
} // namespace quilven::lv2
