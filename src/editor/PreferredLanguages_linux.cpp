// Linux: the languages come from the locale environment, as gettext reads it; the typefaces are
// those of the font packages that carry the script: IPA Gothic or WenQuanYi where installed,
// else Noto Sans CJK, which desktop installations of the distributions bring.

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
    return firstInstalledTypeface ({ "IPAGothic", "Noto Sans CJK JP" });
}

juce::String simplifiedChineseTypeface()
{
    return firstInstalledTypeface ({ "WenQuanYi Micro Hei", "Noto Sans CJK SC" });
}
} // namespace quilven
