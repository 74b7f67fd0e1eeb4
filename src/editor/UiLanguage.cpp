/*
 * Chooses the dialog language and typeface from the head of the preferred-language list only.
 */
#include "editor/UiLanguage.h"

#include "editor/PreferredLanguages.h"

namespace quilven
{
bool prefersJapanese (const juce::StringArray& preferredLanguages)
{
    // An empty list gives an empty first entry, hence false.
    return preferredLanguages[0].startsWith ("ja");
}

juce::String defaultTypefaceFor (const juce::StringArray& preferredLanguages)
{
    if (preferredLanguages[0].startsWith ("zh"))
        return simplifiedChineseTypeface();

    if (prefersJapanese (preferredLanguages))
        return japaneseTypeface();

    return {};
}
} // namespace quilven
