#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

/** How a file holds its samples: integers of `bits` bits, or 32-bit floats. */
struct SampleFormat
{
    int bits = 24;
    bool isFloat = false;
};

/** A whole audio file in memory. */
struct InputAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    SampleFormat format;
    juce::StringArray warnings; // what was not as the header said
};

/** The shortest input rendered: one 400 ms block of integrated loudness, the first level the
    tool reports. */
constexpr double shortestInputSeconds = 0.4;

/** A whole mono or stereo file in memory. A WAV or AIFF file cut short of the length its header
    gives is read as far as it goes, with a warning, and never padded. Throws a Failure naming the
    file when it cannot be read or is shorter than shortestInputSeconds. */
InputAudio readAudio (const juce::File& file);

/** The length of an audio file in seconds from its header, 0 when it cannot be read. */
double audioSeconds (const juce::File& file);

/** What a file of `input`'s format is written as: 32-bit float with `floatOutput`, otherwise the
    input's own 16 or 24 bits (so that untouched samples come out as they went in), 24 for others. */
SampleFormat outputFormat (SampleFormat input, bool floatOutput);

/** Makes `audio` what a file of this format holds: samples rounded to its integer steps and cut to
    its range. Returns the number of samples that were outside the range (clipped); float files
    keep everything. */
int64_t storeAs (juce::AudioBuffer<float>& audio, SampleFormat format);

/** Writes WAV into the stream, which it takes over, with samples rounded and cut as storeAs does;
    throws a Failure. */
void writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio, double sampleRate,
               SampleFormat format, const juce::File& target);

/** Writes a PNG picture to `target` through a PendingFile; throws a Failure. */
void writePng (const juce::File& target, const juce::Image& image);

/** Writes bytes to `target` through a PendingFile; throws a Failure. */
void writeData (const juce::File& target, const void* data, size_t size);
