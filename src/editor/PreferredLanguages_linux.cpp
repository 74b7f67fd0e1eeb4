// Linux: the languages come from the locale environment, as gettext reads it. The typefaces are
// ones the framework can load: it reads single fonts (.ttf, .otf), not the collections (.ttc) in
// which the Noto CJK and WenQuanYi packages come, so IPA Gothic where installed, else Droid
// Sans Fallback, which covers both scripts and which the project's set-up installs.

#include "editor/PreferredLanguages.h"

#include <cstdlib>

namespace quilven
{
namespace
{
juce::String environmentValue (const char* name)
{
    return juce::String::fromUTF8 (std::getenv (name));
}
} // namespace

juce::StringArray preferredLanguages()
{
    return languagesFromLocaleEnvironment (environmentValue ("LANGUAGE"),
                                           environmentValue ("LC_ALL"),
                                           environmentValue ("LC_MESSAGES"),
                                           environmentValue ("LANG"));
}

juce::String japaneseTypeface()
{
    return firstInstalledTypeface ({ "IPAGothic", "Droid Sans Fallback" });
}

juce::String simplifiedChineseTypeface()
{
    return "Droid Sans Fallback";
}
} // namespace quilven
