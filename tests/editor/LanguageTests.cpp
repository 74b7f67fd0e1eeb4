// The preferred-language list, the UI language and the typeface the editor picks from it.

#include "EditorHarness.h"

#include "editor/PreferredLanguages.h"
#include "editor/UiLanguage.h"

#include <cstdlib>
#include <optional>

using namespace quilven;

namespace
{
struct LocaleCase
{
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    juce::StringArray expected;
};

TEST (PreferredLanguages, FollowTheLocaleEnvironmentInGettextOrder)
{
    const LocaleCase cases[] = {
        { "", "", "", "ja_JP.UTF-8", { "ja-JP" } },
        { "", "", "", "sr_RS.UTF-8@latin", { "sr-RS" } },
        { "de_CH:fr:en_GB", "", "", "en_US.UTF-8", { "de-CH", "fr", "en-GB", "en-US" } },
        { "ja:en", "", "", "ja_JP.UTF-8", { "ja", "en", "ja-JP" } },
        { "", "fr_FR.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", { "fr-FR" } },
        { "", "", "de_DE.UTF-8", "ja_JP.UTF-8", { "de-DE" } },
        { "en_US::fr_FR", "", "", "en_US.UTF-8", { "en-US", "fr-FR" } },
        // An untranslated ("C") message locale wins over LANGUAGE, as in gettext.
        { "ja_JP", "", "", "C.UTF-8", {} },
        { "ja_JP", "POSIX", "", "ja_JP.UTF-8", {} },
        { "ja_JP", "", "", "", {} },
        { "", "", "", "C", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (languagesFromLocaleEnvironment (c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.lcAll << " LC_MESSAGES=" << c.lcMessages
            << " LANG=" << c.lang;
}

TEST (UiLanguage, JapaneseAndTypefaceFollowOnlyTheFirstPreferredLanguage)
{
    const juce::String none, japanese = japaneseTypeface(), chinese = simplifiedChineseTypeface();

    const struct
    {
        juce::StringArray languages;
        bool japanese;
        juce::String typeface;
    } cases[] = {
        { { "ja-JP", "en-US" }, true, japanese },
        { { "ja" }, true, japanese },
        { { "zh-Hans-CN", "ja-JP" }, false, chinese },
        { { "zh" }, false, chinese },
        { { "en-US", "ja-JP" }, false, none },
        { { "en-JP" }, false, none },
        { { "jp" }, false, none },
        { { "JA" }, false, none },
        { {}, false, none },
    };

    ASSERT_TRUE (japanese.isNotEmpty() && chinese.isNotEmpty());

    for (const auto& c : cases)
    {
        EXPECT_EQ (prefersJapanese (c.languages), c.japanese) << c.languages.joinIntoString (",");
        EXPECT_EQ (defaultTypefaceFor (c.languages), c.typeface) << c.languages.joinIntoString (",");
    }
}

//==============================================================================
/** The name of the typeface that the default look-and-feel draws default sans-serif text in. */
juce::String defaultSansSerifTypefaceInUse()
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    return juce::Desktop::getInstance().getDefaultLookAndFeel().getTypefaceForFont (font)->getName();
}

TEST (EditorTypeface, OpeningTheEditorSwitchesTheDefaultTypefaceOnlyForChineseAndJapanese)
{
#if JUCE_MAC
    GTEST_SKIP() << "the language list comes from the system settings here";
#endif
    // Which of the two names was chosen is covered above; the fonts named are macOS system
    // fonts, so here the visible effect is that default text no longer uses the framework's
    // own typeface.
    auto& lookAndFeel = juce::Desktop::getInstance().getDefaultLookAndFeel();
    lookAndFeel.setDefaultSansSerifTypefaceName ({});
    const auto frameworkDefault = defaultSansSerifTypefaceInUse();
    ASSERT_TRUE (frameworkDefault.isNotEmpty());

    const struct
    {
        const char* lang;
        bool switches;
    } cases[] = {
        { "ja_JP.UTF-8", true },
        { "zh_CN.UTF-8", true },
        { "en_US.UTF-8", false },
        { "C", false },
    };

    for (const auto& c : cases)
    {
        test::ScopedLocale locale (c.lang);
        {
            test::OpenEditor<> open;
        }

        EXPECT_EQ (defaultSansSerifTypefaceInUse() != frameworkDefault, c.switches) << c.lang;
        lookAndFeel.setDefaultSansSerifTypefaceName ({});
    }
}
} // namespace
