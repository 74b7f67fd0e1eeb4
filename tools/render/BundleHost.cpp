/*
 * Loads the first VST3 type found in a bundle through the framework's VST3 hosting and prepares it
 * for a sample rate and channel count. Any failing step leaves `plugin` null, so `isLoaded` is
 * false, with the reason in `error`. Once loaded, parameters are looked up by the hashed ID the
 * host sees, and presets pass through the framework's VST3 extension visitor. `process` runs the
 * plug-in over a buffer in blocks no longer than the size it was prepared with.
 */
#include "BundleHost.h"

BundleHost::BundleHost (const juce::File& bundle, double sampleRate, int block, int numChannels, juce::String& error)
    : blockSize (block)
{
    // Failures are reported through `error` rather than thrown, so the caller must check
    // `isLoaded`.
    if (! bundle.exists())
    {
        error = "plug-in bundle not found: " + bundle.getFullPathName();
        return;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, hostingPath (bundle));

    if (types.isEmpty())
    {
        error = "no VST3 effect could be loaded from " + bundle.getFullPathName();
        return;
    }

    // Only the first type is used; on a null result the framework has already filled `error`,
    // which the next message prefixes.
    plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        error = "the plug-in could not be instantiated: " + error;
        return;
    }

    // `prepare` writes its own reason into `error`; dropping the instance makes `isLoaded` report
    // the failure.
    if (! prepare (sampleRate, numChannels, error))
        plugin.reset();
}

bool BundleHost::prepare (double sampleRate, int numChannels, juce::String& error)
{
    // Released first: the host skips preparing again at an unchanged rate, and only a new
    // preparation starts the engine afresh.
    plugin->releaseResources();

    // Any count other than 1 is requested as stereo, and `setBusesLayout` refuses a layout the
    // plug-in cannot take.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in does not accept " + juce::String (numChannels) + " channels";
        return false;
    }

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    return true;
}

juce::String BundleHost::hostIdFor (const juce::String& id)
{
    juce::uint32 hash = 0;

    // Unsigned arithmetic wraps modulo 2^32. For example, "ab" gives 97, then 31 * 97 + 98 = 3105,
    // and the mask keeps the result in 31 bits so the decimal text is never negative.
    for (auto c : id)
        hash = 31 * hash + static_cast<juce::uint32> (c);

    return juce::String (hash & 0x7fffffff);
}

juce::AudioProcessorParameter* BundleHost::findParameter (const juce::String& id) const
{
    const auto hostId = hostIdFor (id);

    // Linear scan over the hosted parameters only; callers must handle the nullptr returned when
    // no ID matches.
    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hostId)
                return parameter;

    return nullptr;
}

void BundleHost::process (juce::AudioBuffer<float>& audio, int startSample, int numSamples)
{
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        // Refers to the caller's channel data from `startSample + done`, so the plug-in works in
        // place. The last block is shorter: 1200 samples at a block size of 512 run as 512, 512
        // and 176.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(),
                                        startSample + done, juce::jmin (blockSize, numSamples - done));
        plugin->processBlock (block, midi);
    }
}

namespace
{
/** Runs `use` on the framework's VST3 view of the hosted plug-in. */
template <typename Use>
void withVst3Client (juce::AudioPluginInstance& plugin, Use&& use)
{
    // Only the VST3 callback is overridden, so `use` runs only when the framework visits the
    // instance as a VST3 client.
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (Use& u) : usage (u) {}
        void visitVST3Client (const VST3Client& client) override { usage (client); }
        Use& usage;
    } visitor { use };

    plugin.getExtensions (visitor);
}
} // namespace

juce::MemoryBlock BundleHost::savePresetFile()
{
    juce::MemoryBlock file;
    withVst3Client (*plugin, [&] (const juce::ExtensionsVisitor::VST3Client& client) { file = client.getPreset(); });
    return file;
}

bool BundleHost::loadPresetFile (const juce::MemoryBlock& file)
{
    // Stays false if the visitor is never called.
    bool loaded = false;
    withVst3Client (*plugin, [&] (const juce::ExtensionsVisitor::VST3Client& client) { loaded = client.setPreset (file); });
    return loaded;
}
