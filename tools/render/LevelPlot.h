#pragma once

#include "LevelReport.h"
#include "Loudness.h"

#include <juce_graphics/juce_graphics.h>

/** Size of the picture drawLevelPlot makes, in pixels. */
constexpr int levelPlotWidth = 1200, levelPlotHeight = 500;

/** A picture of a rendering over time: input and output RMS level in dBFS on the upper panel,
    each with its integrated loudness as a dashed line across it, the gain reduction in dB below
    it, on a shared time axis in seconds. */
juce::Image drawLevelPlot (const LevelReport& report, const Loudness& input, const Loudness& output, const juce::String& title);
