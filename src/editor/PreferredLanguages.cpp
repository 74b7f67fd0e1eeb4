/*
 * Reads a POSIX locale environment into an ordered list of language tags, skipping untranslated
 * locales and duplicates, and chooses the first installed typeface from a list of candidates.
 */
#include "editor/PreferredLanguages.h"

#include <juce_graphics/juce_graphics.h>

namespace quilven
{
namespace
{
bool isUntranslatedLocale (const juce::String& locale)
{
    // A codeset form such as "C.UTF-8" is as untranslated as "C" itself.
    return locale.isEmpty() || locale == "C" || locale == "POSIX" || locale.startsWith ("C.");
}

/** "ja_JP.UTF-8@euro" becomes "ja-JP": the codeset and the modifier say nothing about the
    language. */
juce::String languageTagOf (const juce::String& locale)
{
    return locale.upToFirstOccurrenceOf (".", false, false)
                 .upToFirstOccurrenceOf ("@", false, false)
                 .replaceCharacter ('_', '-');
}

void addLanguageOf (juce::StringArray& languages, const juce::String& locale)
{
    if (! isUntranslatedLocale (locale))
        languages.addIfNotAlreadyThere (languageTagOf (locale));
}
} // namespace

juce::StringArray languagesFromLocaleEnvironment (const juce::String& language,
                                                  const juce::String& lcAll,
                                                  const juce::String& lcMessages,
                                                  const juce::String& lang)
{
    const auto messageLocale = lcAll.isNotEmpty() ? lcAll
                             : lcMessages.isNotEmpty() ? lcMessages
                             : lang;

    juce::StringArray languages;

    // Example: LANGUAGE "fr:de" and LANG "ja_JP.UTF-8" give fr, de, ja-JP; with LANG "C" the same
    // LANGUAGE gives an empty list.
    if (isUntranslatedLocale (messageLocale))
        return languages;

    // Each LANGUAGE entry goes through the same untranslated test, and a tag already listed is not
    // added twice.
    for (const auto& entry : juce::StringArray::fromTokens (language, ":", ""))
        addLanguageOf (languages, entry);

    addLanguageOf (languages, messageLocale);
    return languages;
}
juce::String firstInstalledTypeface (std::initializer_list<const char*> names)
{
    const auto installed = juce::Font::findAllTypefaceNames();

    // Matching ignores case; when no candidate is installed, the last one is returned unchecked.
    for (const char* name : names)
        if (installed.contains (name, true))
            return name;

    return *std::prev (names.end());
}
} // namespace quilven
