// quilven-render with the factory presets: by name, and from the VST3 preset files the build wrote
// (builds that write them only).

#include "presets/FactoryPresets.h"
#include "render/RenderToolSupport.h"

using namespace render_test;

// Each factory preset is rendered three ways over the same float input: by its parameter values
// given one by one with --set, by its name, and from its .vstpreset file in
// QUILVEN_VST3_PRESETS_DIR. The name and file renders must match the --set render bit for bit.
TEST_F (RenderTool, APresetByNameOrFileSoundsAsItsValuesSetOneByOne)
{
    writeAudio (file ("in.wav"), busSignal (2, 1.0, 48000.0), 48000.0, 32);
    const auto in = file ("in.wav").getFullPathName();
    const auto presets = juce::File (QUILVEN_VST3_PRESETS_DIR);

    for (const auto& preset : quilven::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        juce::StringArray byValues { "--float", in, file ("values.wav").getFullPathName() };

        // Each value goes on the command line with three decimal places, so the name and file
        // renders have to match output made from those rounded values.
        for (std::size_t i = 0; i < quilven::parameterTable.size(); ++i)
            byValues.addArray ({ "--set", juce::String (quilven::parameterTable[i].id) + "=" + juce::String (preset.value (i), 3) });

        render (byValues);
        // The name is upper-cased, so this render passes only if the tool matches preset names
        // regardless of case.
        render ({ "--preset", juce::String (preset.name).toUpperCase(), "--float", in, file ("name.wav").getFullPathName() });
        render ({ "--preset", presets.getChildFile (juce::String (preset.name) + ".vstpreset").getFullPathName(), "--float", in,
                  file ("file.wav").getFullPathName() });

        const auto values = readWav (file ("values.wav")).samples;
        EXPECT_TRUE (bitIdentical (readWav (file ("name.wav")).samples, values));
        EXPECT_TRUE (bitIdentical (readWav (file ("file.wav")).samples, values));
    }

    // A --set after the preset changes it.
    render ({ "--preset", "Drum Bus", "--set", "enable=off", "--float", in, file ("off.wav").getFullPathName() });
    // Drum Bus with enable switched off must give back the input samples unchanged, which shows
    // the later --set replaced the preset's value.
    EXPECT_TRUE (bitIdentical (readWav (file ("off.wav")).samples, readWav (file ("in.wav")).samples));
}

