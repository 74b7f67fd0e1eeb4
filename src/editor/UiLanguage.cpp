#include "editor/UiLanguage.h"

namespace quilven
{
bool prefersJapanese (const juce::StringArray& preferredLanguages)
{
    return preferredLanguages[0].startsWith ("ja");
}

juce::String defaultTypefaceFor (const juce::StringArray& preferredLanguages)
{
    if (preferredLanguages[0].startsWith ("zh"))
        return "PingFang SC";

    if (prefersJapanese (preferredLanguages))
        return "Arial Unicode MS";

    return {};
}
} // namespace quilven
