// Writes the factory presets as VST3 preset files (<name>.vstpreset, the name hosts list them by)
// from the preset table, through the built bundle as a host saves a preset: each preset's
// values set on a loaded instance, one block processed so that the plug-in holds them, and the
// host's preset file taken. Each file is then loaded into a fresh instance, which must hold
// exactly the table's values; a preset the plug-in would refuse or change fails the build.
//
// Usage: quilven-presets <Quilven.vst3> <output folder>

#include "BundleHost.h"
#include "ParameterUnits.h"
#include "presets/FactoryPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using namespace quilven;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

std::unique_ptr<BundleHost> load (const juce::File& bundle)
{
    juce::String error;
    auto host = std::make_unique<BundleHost> (bundle, sampleRate, blockSize, 2, error);

    if (! host->isLoaded())
        throw std::runtime_error (error.toStdString());

    return host;
}

void processOneBlock (BundleHost& host)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    host.process (silence, 0, blockSize);
}

juce::MemoryBlock presetFile (const juce::File& bundle, const FactoryPreset& preset)
{
    auto host = load (bundle);

    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        host->findParameter (parameterTable[i].id)->setValueNotifyingHost (preset.value (i));

    processOneBlock (*host);
    return host->savePresetFile();
}

/** The parameters whose values differ from the table's once `file` is loaded, or none. */
juce::StringArray differences (const juce::File& bundle, const juce::MemoryBlock& file, const FactoryPreset& preset)
{
    auto host = load (bundle);

    if (! host->loadPresetFile (file))
        return { "the whole file (refused)" };

    processOneBlock (*host);
    juce::StringArray differing;

    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        if (host->findParameter (parameterTable[i].id)->getValue() != preset.value (i))
            differing.add (parameterTable[i].id);

    return differing;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <Quilven.vst3> <output folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (argv[1]);
    const auto folder = cwd.getChildFile (argv[2]);

    try
    {
        if (! folder.createDirectory())
            throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());

        for (const auto& preset : factoryPresets)
        {
            const auto file = presetFile (bundle, preset);
            const auto differing = differences (bundle, file, preset);

            if (! differing.isEmpty())
                throw std::runtime_error (std::string ("the preset \"") + preset.name + "\" does not load with its table values: "
                                          + differing.joinIntoString (", ").toStdString());

            const auto target = folder.getChildFile (juce::String (preset.name) + ".vstpreset");

            if (! target.replaceWithData (file.getData(), file.getSize()))
                throw std::runtime_error ("cannot write " + target.getFullPathName().toStdString());
        }
    }
    catch (const std::exception& failure)
    {
        std::cerr << "quilven-presets: " << failure.what() << "\n";
        return 1;
    }

    return 0;
}
