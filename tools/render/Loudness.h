#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Loudness and peaks of a piece of audio after EBU R 128 / ITU-R BS.1770: integrated loudness
    and sample peak measured by libebur128, the loudness range from its short-term loudness read
    10 times a second (EBU Tech 3342), the true peak by TruePeakMeter. A mono file counts as played over two loudspeakers (dual mono). Levels that do
    not exist (the integrated loudness of silence) are minus infinity. */
struct Loudness
{
    double integratedLufs = -HUGE_VAL;
    double rangeLu = 0.0;
    double samplePeakDbfs = -HUGE_VAL;
    double truePeakDbtp = -HUGE_VAL;

    /** `measured` hears, as the work goes on, how many seconds of the audio's length it has
        measured, in steps that add up to its length. */
    static Loudness measure (const juce::AudioBuffer<float>& audio, double sampleRate,
                             const std::function<void (double)>& measured = {});

    /** "-14.2 LUFS, range 5.1 LU, peak -1.0 dBFS, true peak -0.6 dBTP" */
    juce::String describe() const;
};

/** A level in dB to one decimal, "-inf" where there is none. */
juce::String levelText (double db);
