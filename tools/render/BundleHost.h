#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in bundle loaded through the VST3 API, as a host loads it. */
class BundleHost
{
public:
    /** Loads the bundle's effect; on failure `error` says why and the host is not usable. */
    BundleHost (const juce::File& bundle, double sampleRate, int blockSize, int numChannels, juce::String& error);

    bool isLoaded() const noexcept { return plugin != nullptr; }
    juce::AudioPluginInstance& getPlugin() { return *plugin; }

    /** Makes the plug-in ready for audio of this rate and channel count, from a fresh start of its
        engine; on the message thread only, as the VST3 API requires. False when the plug-in
        refuses the channel count. */
    bool prepare (double sampleRate, int numChannels, juce::String& error);

    /** Finds a parameter by the plug-in's string ID (the host sees a hash of it). */
    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;

    /** The plug-in's current state as a VST3 preset file, as a host saves a preset. */
    juce::MemoryBlock savePresetFile();

    /** Loads a VST3 preset file as a host loads a preset; false when the plug-in refuses it. */
    bool loadPresetFile (const juce::MemoryBlock& file);

    /** Runs the plug-in over a whole buffer, in place, in blocks of the prepared size. */
    void process (juce::AudioBuffer<float>& audio, int startSample, int numSamples);

    /** The host's parameter ID for a plug-in parameter ID string. */
    static juce::String hostIdFor (const juce::String& id);

    /** Where this platform's hosts find the installed bundle. */
    static juce::File installedBundle();

private:
    /** What the framework's VST3 hosting wants to be given for a bundle on this platform. */
    static juce::String hostingPath (const juce::File& bundle);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int blockSize;
};
