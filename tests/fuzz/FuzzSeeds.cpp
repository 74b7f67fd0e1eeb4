// Writes the fuzzers' seed corpora from the plug-in as it is built: the processor's states,
// default and edited, hand-edited variants of them, and the bundle's component states, default,
// edited and bypassed, as a host stores them.
//
//   quilven-fuzz-seeds <processor corpus folder> <bundle corpus folder>

#include "processor/PluginProcessor.h"
#include "support/StateBytes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
/** The edits the seeds carry, as values for Enable, Trim, Amount, Wide, Bass and Out. */
const std::vector<std::vector<float>> settings {
    { 1.0f, 1.0f, 0.5f, 0.3f, 0.0f, 0.5f },
    { 0.0f, 0.25f, 0.777f, 0.001f, 1.0f, 0.333f },
    { 1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f },
};

void write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

void writeProcessorSeeds (const juce::File& folder)
{
    for (size_t i = 0; i < settings.size(); ++i)
    {
        QuilvenAudioProcessor p;

        for (int index = 0; index < 6; ++index)
            p.getParameters()[index]->setValue (settings[i][(size_t) index]);

        juce::MemoryBlock state;
        p.getStateInformation (state);
        write (folder, "saved-" + juce::String ((int) i), state);
    }

    const char* edits[] = {
        "<?xml version='1.0'?>\n<MYPLUGINSETTINGS dbOut='0.7' dbTrim='0.25' dbEnable='0'/>",
        "<!-- edited --><MYPLUGINSETTINGS dbTrim=\"&#48;.25\" extra=\"&amp;&lt;\">text</MYPLUGINSETTINGS>",
        "<mypluginsettings dbWide=\" 1e-1\" dbBass=\"1E+0\" dbAmount=\"nan\"/>",
    };

    for (int i = 0; i < (int) std::size (edits); ++i)
        write (folder, "edited-" + juce::String (i), quilven::test::stateBytes (edits[i]));
}

/** The component part of a state stored by the framework's host: the bundle's envelope. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, component;
    instance.getStateInformation (hostState);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

bool writeBundleSeeds (const juce::File& folder)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QUILVEN_BUNDLE_PATH);

    if (types.size() != 1)
        return false;

    for (size_t i = 0; i <= settings.size(); ++i)
    {
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 64, error);

        if (plugin == nullptr)
            return false;

        plugin->prepareToPlay (48000.0, 64);
        const bool bypassed = i == settings.size();
        auto& values = settings[bypassed ? 1 : i];

        for (int index = 0; index < 6; ++index)
            plugin->getParameters()[index]->setValueNotifyingHost (values[(size_t) index]);

        if (bypassed)
        {
            if (plugin->getBypassParameter() == nullptr)
                return false;

            plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
        }

        // A processed block delivers the edits to the plug-in's processor.
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (audio, midi);
        write (folder, bypassed ? juce::String ("bypassed") : "saved-" + juce::String ((int) i), componentState (*plugin));
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: quilven-fuzz-seeds <processor corpus folder> <bundle corpus folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    writeProcessorSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! writeBundleSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])))
    {
        std::cerr << "quilven-fuzz-seeds: the bundle did not load\n";
        return 1;
    }

    return 0;
}
