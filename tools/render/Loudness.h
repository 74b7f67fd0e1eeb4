#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Loudness and peaks of a piece of audio after EBU R 128 / ITU-R BS.1770, measured by
    libebur128. A mono file counts as played over two loudspeakers (dual mono). Levels that do
    not exist (the integrated loudness of silence) are minus infinity. */
struct Loudness
{
    double integratedLufs = -HUGE_VAL;
    double rangeLu = 0.0;
    double samplePeakDbfs = -HUGE_VAL;
    double truePeakDbtp = -HUGE_VAL;

    static Loudness measure (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** The same audio after a gain: levels move with it, the range stays. */
    Loudness withGain (double gainDb) const;

    /** "-14.2 LUFS, range 5.1 LU, peak -1.0 dBFS, true peak -0.6 dBTP" */
    juce::String describe() const;
};

/** A level in dB to one decimal, "-inf" where there is none. */
juce::String levelText (double db);
