#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Levels of a rendering: peak and RMS of input and output, and the gain reduction the
    plug-in applied, measured against the gain it applies to material it leaves uncompressed. */
struct LevelReport
{
    double inputPeakDb = -200.0, inputRmsDb = -200.0;
    double outputPeakDb = -200.0, outputRmsDb = -200.0;
    double maxReductionDb = 0.0, averageReductionDb = 0.0;

    /** One 20 ms stretch of the rendering, for plotting. */
    struct Window
    {
        float inputRmsDb, outputRmsDb;
        float reductionDb; // 0 or more
    };

    juce::Array<Window> windows;
    double windowSeconds = 0.0;
    double seconds = 0.0; // the whole rendering; the last window may be shorter

    static LevelReport measure (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                double sampleRate, double uncompressedGainDb);

    juce::String describe() const;
};
