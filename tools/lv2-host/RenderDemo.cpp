// quilven-lv2-render: runs Quilven.lv2, loaded through lilv as an LV2 host loads it, over a stereo
// WAV file and writes the result as 32-bit float WAV. With --compare it also says whether the
// result is, sample for sample, the given file (the same settings rendered through the VST3
// bundle by quilven-render --float), and fails when it is not.
//
// Usage: quilven-lv2-render BUNDLE IN.wav OUT.wav [--set ID=VALUE]... [--compare FILE]

#include "Lv2Host.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <iostream>

namespace
{
using quilven::test::HostSetup;
using quilven::test::Lv2Bundle;
using quilven::test::Lv2Instance;

// This serves both as the length of every run and as the maxBlockLength the host reports, so no
// block exceeds what the plug-in is told.
constexpr std::uint32_t blockSize = 512;

std::unique_ptr<juce::AudioFormatReader> reader (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The result is null when the file cannot be opened or is not a WAV file, and with true the
    // reader deletes the stream on failure.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& source)
{
    juce::AudioBuffer<float> audio ((int) source.numChannels, (int) source.lengthInSamples);
    // Reads every sample of every channel, from the start, into one buffer.
    source.read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // The file is deleted first because a FileOutputStream opened on an existing file writes after
    // its old contents.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // Asking for 32 bits per sample makes JUCE's WAV writer store float samples, and the writer
    // takes ownership of the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                          2, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The comparison is bitwise, so a different channel count, a different length or any differing bit
// pattern counts as different.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // The program name is left out, so args[0] is the bundle, args[1] the input and args[2] the
    // output.
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() < 3)
    {
        std::cerr << "usage: quilven-lv2-render BUNDLE IN.wav OUT.wav [--set ID=VALUE]... [--compare FILE]\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = reader (cwd.getChildFile (args[1]));

    if (input == nullptr || input->numChannels != 2)
    {
        std::cerr << "quilven-lv2-render: " << args[1] << " is not a stereo WAV file\n";
        return 1;
    }

    try
    {
        auto audio = readAll (*input);
        // The host gives the input's sample rate and 512 as maxBlockLength, and bufferFrames keeps
        // its default.
        Lv2Instance plugin (Lv2Bundle::at (cwd.getChildFile (args[0]).getFullPathName().toStdString()),
                            HostSetup { input->sampleRate, (std::int32_t) blockSize });

        if (! plugin.isCreated())
            throw std::runtime_error ("the plug-in could not be instantiated");

        plugin.activate();
        juce::File compare;

        // The settings go with the first block and apply before its audio.
        for (int i = 3; i + 1 < args.size(); i += 2)
        {
            if (args[i] == "--set")
                plugin.setParameter (args[i + 1].upToFirstOccurrenceOf ("=", false, false).toRawUTF8(),
                                     args[i + 1].fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
            else if (args[i] == "--compare")
                compare = cwd.getChildFile (args[i + 1]);
            else
                throw std::runtime_error (("unknown option " + args[i]).toStdString());
        }

        std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
        std::vector<float> right (audio.getReadPointer (1), audio.getReadPointer (1) + audio.getNumSamples());
        // The signal is processed in place in 512-sample blocks, and the queued settings go with
        // the first block.
        plugin.process (left, right, blockSize);
        audio.copyFrom (0, 0, left.data(), (int) left.size());
        audio.copyFrom (1, 0, right.data(), (int) right.size());

        if (! writeFloatWav (cwd.getChildFile (args[2]), audio, input->sampleRate))
            throw std::runtime_error (("cannot write " + args[2]).toStdString());

        std::cout << "rendered " << args[1] << " -> " << args[2] << " through the LV2 plug-in, output peak "
                  << juce::String (juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples())), 1) << " dBFS\n";

        // An unreadable comparison file counts as different and gives exit code 1, the same as any
        // error; bad usage gives 2.
        if (compare != juce::File())
        {
            const auto other = reader (compare);
            const bool same = other != nullptr && sameSamples (audio, readAll (*other));
            std::cout << (same ? "bit-identical to " : "DIFFERENT from ") << compare.getFullPathName() << "\n";
            return same ? 0 : 1;
        }
    }
    catch (const std::exception& failure)
    {
        std::cerr << "quilven-lv2-render: " << failure.what() << "\n";
        return 1;
    }

    return 0;
}
