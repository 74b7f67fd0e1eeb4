#pragma once

// quilven-render run as a user runs it: the built executable, as a child process, over audio
// files written here, with the built bundle; and the processor object to compare with.

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace render_test
{
inline const juce::File renderTool { QUILVEN_RENDER_PATH };
inline const juce::File builtBundle { QUILVEN_BUNDLE_PATH };

struct Run
{
    int exitCode;
    juce::String output; // stdout and stderr together
};

inline Run runRender (const juce::StringArray& arguments)
{
    juce::StringArray command { renderTool.getFullPathName() };
    command.addArray (arguments);
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + renderTool.getFullPathName() };

    // Windows' C runtime ends the lines it writes with CR LF; a CR alone is a progress line's.
    auto output = process.readAllProcessOutput().replace ("\r\n", "\n");
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Writes WAV, AIFF or FLAC, as the file's extension says. */
inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits)
{
    // A file output stream appends: a file written before would stay in front of this one.
    ASSERT_TRUE (file.deleteFile());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                 (unsigned int) samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

inline Audio readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    Audio audio { juce::AudioBuffer<float> ((int) reader->numChannels, (int) reader->lengthInSamples), reader->sampleRate };
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    return audio;
}

/** Bus material: a decaying low thump every half second, a tone with opposite polarity per
    channel, and a little noise; hot enough to be compressed. */
inline juce::AudioBuffer<float> busSignal (int channels, double seconds, double sampleRate)
{
    const int samples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (7);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < samples; ++i)
    {
        const double t = i / sampleRate;
        const double thump = std::exp (-std::fmod (t, 0.5) * 10.0) * std::sin (twoPi * 55.0 * t);
        const double tone = 0.2 * std::sin (twoPi * 330.0 * t);

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (0.75 * thump + ((ch & 1) == 0 ? tone : -tone)
                                              + 0.04 * (random.nextFloat() - 0.5f)));
    }

    return buffer;
}

inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

struct Setting
{
    const char* id;
    const char* value;
};

/** What the processor object makes of the same input, parameters and block size. */
inline juce::AudioBuffer<float> processedByTheObject (const Audio& input, const std::vector<Setting>& settings, int block)
{
    QuilvenAudioProcessor processor;
    const auto layout = juce::AudioChannelSet::canonicalChannelSet (input.samples.getNumChannels());
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    EXPECT_TRUE (processor.setBusesLayout (buses));
    processor.setRateAndBufferSizeDetails (input.sampleRate, block);
    processor.prepareToPlay (input.sampleRate, block);

    for (const auto& setting : settings)
    {
        auto* parameter = [&]() -> juce::AudioProcessorParameter*
        {
            for (auto* p : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == setting.id)
                    return p;

            return nullptr;
        }();

        EXPECT_NE (parameter, nullptr) << setting.id;

        if (parameter != nullptr)
            parameter->setValueNotifyingHost ((float) juce::String (setting.value).getDoubleValue());
    }

    auto audio = input.samples;
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (block, audio.getNumSamples() - start));
        processor.processBlock (view, midi);
    }

    return audio;
}

inline juce::StringArray settingArguments (const std::vector<Setting>& settings)
{
    juce::StringArray arguments;

    for (const auto& setting : settings)
        arguments.addArray ({ "--set", juce::String (setting.id) + "=" + setting.value });

    return arguments;
}

class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (renderTool.existsAsFile()) << renderTool.getFullPathName();
        ASSERT_TRUE (builtBundle.isDirectory()) << builtBundle.getFullPathName();
        ASSERT_TRUE (directory.createDirectory());
    }

    void TearDown() override { directory.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

    /** The text with {dir} standing for the test directory, and the paths written after it with
        the system's separator, as the tool shows them. */
    juce::String inDirectory (const juce::String& text) const
    {
        if (! text.contains ("{dir}"))
            return text;

        return text.replace ("{dir}", directory.getFullPathName()).replaceCharacter ('/', juce::File::getSeparatorChar());
    }

    /** Runs the tool with the built bundle; the render must succeed. */
    void render (juce::StringArray arguments)
    {
        arguments.insert (0, "--bundle");
        arguments.insert (1, builtBundle.getFullPathName());
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    /** Everything in the test directory, sorted, as one line, with / between folder and name. */
    juce::String filesInDirectory() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (directory, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (directory).replaceCharacter (juce::File::getSeparatorChar(), '/'));

        names.sort (false);
        return names.joinIntoString (" ");
    }

    juce::File directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getNonexistentChildFile ("quilven-render-test", "");
};
} // namespace render_test
