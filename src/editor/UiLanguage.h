#pragma once

#include <juce_core/juce_core.h>

namespace quilven
{
/** Texts are Japanese when the first preferred language starts with "ja" ("ja", "ja-JP"); the
    test is case-sensitive because systems report language codes in lower case. */
bool prefersJapanese (const juce::StringArray& preferredLanguages);

/** The default sans-serif typeface that shows the first preferred language's script well, or
    an empty string where the framework's own default serves. */
juce::String defaultTypefaceFor (const juce::StringArray& preferredLanguages);
} // namespace quilven
