// Linux: the languages come from the locale environment, as gettext reads it. The typeface
// names are the ones the macOS build uses; fontconfig stands in a typeface of the machine that
// has the script's glyphs.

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
    return "Arial Unicode MS";
}

juce::String simplifiedChineseTypeface()
{
    return "PingFang SC";
}
} // namespace quilven
