#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's window: a fixed 700 by 240 bitmap interface. */
class QuilvenAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuilvenAudioProcessorEditor (QuilvenAudioProcessor&);
    ~QuilvenAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    QuilvenAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilvenAudioProcessorEditor)
};
