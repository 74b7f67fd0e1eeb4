// Renders the editor as a host shows it and writes editor.png (switched on, with a typical
// setting and the lamp half lit), the same at a display scale of 200 % as editor@2x.png, and
// editor-off.png (switched off) into the directory given, "docs" by default. Run it again
// whenever the artwork or the drawing code changes.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <utility>

namespace
{
/** The editor at a display scale: `scale` device pixels per editor pixel. */
juce::Image renderEditorOf (QuilvenAudioProcessor& processor, float scale)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // The controls and displays show the parameters from the timer's first tick on.
    dynamic_cast<QuilvenAudioProcessorEditor&> (*editor).timerCallback();
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;

    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs");

    if (! directory.createDirectory())
    {
        std::cerr << "cannot create " << directory.getFullPathName() << '\n';
        return 1;
    }

    QuilvenAudioProcessor processor;

    // Trim -3.6 dB (the display truncates to -3), Amount 62 %, Wide 45 %, Bass 30 %, Out +0.5 dB.
    const std::pair<juce::AudioProcessorParameter*, float> setting[] = {
        { processor.trimParam, 0.7f },
        { processor.amountParam, 0.62f },
        { processor.wideParam, 0.45f },
        { processor.bassParam, 0.3f },
        { processor.outParam, 0.542f },
    };

    for (const auto& [parameter, value] : setting)
        parameter->setValueNotifyingHost (value);

    processor.meterValue = 0.5;
    const auto on = renderEditorOf (processor, 1.0f);
    const auto onAt2x = renderEditorOf (processor, 2.0f);

    processor.enableParam->setValueNotifyingHost (0.0f);
    const auto off = renderEditorOf (processor, 1.0f);

    for (const auto& [image, name] : { std::pair { on, "editor.png" }, std::pair { onAt2x, "editor@2x.png" },
                                       std::pair { off, "editor-off.png" } })
    {
        const auto file = directory.getChildFile (name);

        if (! writePng (image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << '\n';
            return 1;
        }

        std::cout << "wrote " << file.getFullPathName() << '\n';
    }

    return 0;
}
