#pragma once

#include "dsp/DSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The host-facing processor: buses, the six parameters, the saved state and the block driver
    that feeds the glue engine and derives the gain-reduction meter. */
class QuilvenAudioProcessor : public juce::AudioProcessor
{
public:
    QuilvenAudioProcessor();
    ~QuilvenAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioParameterBool* enableParam = nullptr;
    juce::AudioParameterFloat* trimParam = nullptr;
    juce::AudioParameterFloat* amountParam = nullptr;
    juce::AudioParameterFloat* wideParam = nullptr;
    juce::AudioParameterFloat* bassParam = nullptr;
    juce::AudioParameterFloat* outParam = nullptr;

    /** Gain-reduction meter, 0 (none) to 1 (about 1.6 dB or more); written once per processed
        block by the audio thread, read by the editor at any time. */
    std::atomic<double> meterValue { 0.0 };

    /** Per-sample fall coefficient of the meter (40 ms), set in prepareToPlay. */
    double meterRelease = 0.0;

    std::unique_ptr<CDSP> dsp;

private:
    void updateMeter (int numSamples);

    // Keeps its storage between blocks so that the single-precision path does not allocate.
    juce::AudioBuffer<double> doubleBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilvenAudioProcessor)
};
