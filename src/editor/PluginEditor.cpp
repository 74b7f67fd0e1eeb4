#include "editor/PluginEditor.h"

QuilvenAudioProcessorEditor::QuilvenAudioProcessorEditor (QuilvenAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    setSize (700, 240);
}

QuilvenAudioProcessorEditor::~QuilvenAudioProcessorEditor() = default;

void QuilvenAudioProcessorEditor::paint (juce::Graphics&) {}
