// Where the layers meet: the processor the framework's wrappers create, and the editor the
// processor opens. Defined here, above the processor's own layer, which knows no editor.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* QuilvenAudioProcessor::createEditor()
{
    return new QuilvenAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuilvenAudioProcessor();
}
