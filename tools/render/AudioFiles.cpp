#include "AudioFiles.h"

#include "Failure.h"
#include "PendingFile.h"

namespace
{
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw Failure { "input not found: " + file.getFullPathName() };

    const auto reader = openReader (file);

    if (reader == nullptr)
        throw Failure { "unsupported or unreadable audio file: " + file.getFullPathName() };

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw Failure { "only mono or stereo input is supported, " + file.getFileName() + " has "
                        + juce::String (reader->numChannels) + " channels" };

    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw Failure { "input too long: " + file.getFullPathName() };

    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
        throw Failure { "unsupported sample rate " + juce::String (reader->sampleRate) + " Hz: " + file.getFullPathName() };

    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        throw Failure { "reading failed: " + file.getFullPathName() };

    return audio;
}

double audioSeconds (const juce::File& file)
{
    const auto reader = openReader (file);
    return reader != nullptr && reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
}

void writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio, double sampleRate,
               bool asFloat, const juce::File& target)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), asFloat ? 32 : 24, {}, 0));

    if (writer == nullptr)
        throw Failure { "cannot write WAV at " + juce::String (sampleRate) + " Hz" };

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        throw Failure { "writing " + target.getFullPathName() + " failed" };
}

void writePng (const juce::File& target, const juce::Image& image)
{
    writeReplacing (target, [&] (std::unique_ptr<juce::FileOutputStream> stream)
    {
        juce::PNGImageFormat png;

        const bool written = png.writeImageToStream (image, *stream);
        stream->flush();

        if (! written || stream->getStatus().failed())
            throw Failure { "writing " + target.getFullPathName() + " failed" };
    });
}

void writeData (const juce::File& target, const void* data, size_t size)
{
    writeReplacing (target, [&] (std::unique_ptr<juce::FileOutputStream> stream)
    {
        const bool written = stream->write (data, size);
        stream->flush();

        if (! written || stream->getStatus().failed())
            throw Failure { "cannot write " + target.getFullPathName() };
    });
}
