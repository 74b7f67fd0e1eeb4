#include "editor/PreferredLanguages.h"

#if JUCE_MAC
 #include <CoreFoundation/CoreFoundation.h>
#endif

#include <cstdlib>

namespace quilven
{
namespace
{
bool isUntranslatedLocale (const juce::String& locale)
{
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

#if ! JUCE_MAC
juce::String environmentValue (const char* name)
{
    return juce::String::fromUTF8 (std::getenv (name));
}
#endif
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

    if (isUntranslatedLocale (messageLocale))
        return languages;

    for (const auto& entry : juce::StringArray::fromTokens (language, ":", ""))
        addLanguageOf (languages, entry);

    addLanguageOf (languages, messageLocale);
    return languages;
}

juce::StringArray preferredLanguages()
{
   #if JUCE_MAC
    juce::StringArray languages;

    if (auto list = CFLocaleCopyPreferredLanguages())
    {
        for (CFIndex i = 0; i < CFArrayGetCount (list); ++i)
            languages.add (juce::String::fromCFString ((CFStringRef) CFArrayGetValueAtIndex (list, i)));

        CFRelease (list);
    }

    return languages;
   #else
    return languagesFromLocaleEnvironment (environmentValue ("LANGUAGE"),
                                           environmentValue ("LC_ALL"),
                                           environmentValue ("LC_MESSAGES"),
                                           environmentValue ("LANG"));
   #endif
}
} // namespace quilven
