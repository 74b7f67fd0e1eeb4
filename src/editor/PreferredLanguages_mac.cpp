// macOS: the user's ordered language list from CoreFoundation, and typefaces every supported
// system version ships.

#include "editor/PreferredLanguages.h"

#include <CoreFoundation/CoreFoundation.h>

namespace quilven
{
juce::StringArray preferredLanguages()
{
    juce::StringArray languages;

    if (auto list = CFLocaleCopyPreferredLanguages())
    {
        for (CFIndex i = 0; i < CFArrayGetCount (list); ++i)
            languages.add (juce::String::fromCFString ((CFStringRef) CFArrayGetValueAtIndex (list, i)));

        CFRelease (list);
    }

    return languages;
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
