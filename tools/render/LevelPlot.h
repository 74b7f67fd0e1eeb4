#pragma once

#include "LevelReport.h"

#include <juce_graphics/juce_graphics.h>

/** Size of the picture drawLevelPlot makes, in pixels. */
constexpr int levelPlotWidth = 1200, levelPlotHeight = 500;

/** A picture of a rendering over time: input and output RMS level in dBFS on the upper panel,
    the gain reduction in dB below it, on a shared time axis in seconds. */
juce::Image drawLevelPlot (const LevelReport& report, const juce::String& title);
