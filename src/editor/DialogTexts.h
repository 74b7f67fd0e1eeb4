#pragma once

#include <juce_core/juce_core.h>

namespace quilven
{
/** The About dialog's title and message. */
struct AboutText
{
    juce::String title, message;
};

/** The new-version dialog's title, message and its two buttons (results 1 and 2). */
struct UpdateText
{
    juce::String title, message, openButton, laterButton;
};

AboutText aboutText (bool japanese);
UpdateText updateText (bool japanese);
} // namespace quilven
