#pragma once

#include <juce_core/juce_core.h>

/** A bad command line, input or output: reported on one line. */
struct Failure
{
    juce::String message;
};
