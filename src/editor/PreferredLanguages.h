#pragma once

// What the system says about the user's languages, and the typefaces it has for their scripts.
// preferredLanguages and the typefaces come from one file per platform
// (PreferredLanguages_<platform>.cpp).

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace quilven
{
/** The user's preferred languages, most preferred first, as tags such as "ja-JP" or "en".
    Read afresh at every call, so a change in the system's settings shows at the next use.
    Empty when the system names none. */
juce::StringArray preferredLanguages();

/** A typeface that this system ships and that shows Japanese text. */
juce::String japaneseTypeface();

/** A typeface that this system ships and that shows simplified Chinese text. */
juce::String simplifiedChineseTypeface();

/** The first of `names` that is installed, else the last. Asked afresh each time: fonts come
    and go with language features and packages. */
juce::String firstInstalledTypeface (std::initializer_list<const char*> names);

/** The locale settings of a POSIX environment as an ordered language list, following gettext:
    the colon-separated LANGUAGE list first, then the effective message locale (the first
    non-empty of LC_ALL, LC_MESSAGES and LANG). A message locale of "C" or "POSIX", or none at
    all, means the user asked for untranslated text, and then LANGUAGE is not consulted. */
juce::StringArray languagesFromLocaleEnvironment (const juce::String& language,
                                                  const juce::String& lcAll,
                                                  const juce::String& lcMessages,
                                                  const juce::String& lang);
} // namespace quilven
