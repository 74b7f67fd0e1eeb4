#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds of synthesised stereo bus material: kick, snare, hats, a bass line and chords,
    mixed hot enough for the compressor to work. Deterministic. */
juce::AudioBuffer<float> makeDemoMix (double sampleRate, double seconds);
