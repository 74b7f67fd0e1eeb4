#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

/** A whole mono or stereo file in memory; throws a Failure naming the file when it cannot be read. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate);

/** The length of an audio file in seconds from its header, 0 when it cannot be read. */
double audioSeconds (const juce::File& file);

/** Writes WAV (24-bit, or 32-bit float) into the stream, which it takes over; throws a Failure. */
void writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio, double sampleRate,
               bool asFloat, const juce::File& target);

/** Writes a PNG picture to `target` through a PendingFile; throws a Failure. */
void writePng (const juce::File& target, const juce::Image& image);

/** Writes bytes to `target` through a PendingFile; throws a Failure. */
void writeData (const juce::File& target, const void* data, size_t size);
