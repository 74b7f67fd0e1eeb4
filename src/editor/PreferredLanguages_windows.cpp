// Windows: the user's preferred UI languages as the system reports them (the display language
// first), and user-interface typefaces that Windows ships.

#include "editor/PreferredLanguages.h"

#include <windows.h>

#include <vector>

namespace quilven
{
juce::StringArray preferredLanguages()
{
    // Asked twice: for the size of the list, then for the list, NUL-separated and ending in
    // an empty entry.
    ULONG count = 0;
    ULONG length = 0;

    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0)
        return {};

    std::vector<WCHAR> list (length, 0);

    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, list.data(), &length))
        return {};

    juce::StringArray languages;

    for (auto entry = list.begin(); entry != list.end() && *entry != 0;)
    {
        const auto end = std::find (entry, list.end(), WCHAR (0));
        languages.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (&*entry)),
                                     juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (&*end))));
        entry = end == list.end() ? end : end + 1;
    }

    return languages;
}

juce::String japaneseTypeface()
{
    // Meiryo UI is on every Windows 8.1, and on Windows 10 and later it comes with the
    // Japanese language features; Yu Gothic UI is among the core fonts of Windows 10 and later.
    return firstInstalledTypeface ({ "Meiryo UI", "Yu Gothic UI" });
}

juce::String simplifiedChineseTypeface()
{
    // A core font since Windows 8.
    return "Microsoft YaHei UI";
}
} // namespace quilven
