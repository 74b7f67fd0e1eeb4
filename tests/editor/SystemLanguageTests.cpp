// The UI language as Windows reports it (GetUserPreferredUILanguages). ctest runs this with
// LC_ALL=ja_JP.UTF-8, which Wine maps to the user's preferred UI languages.

#include "editor/PreferredLanguages.h"
#include "editor/UiLanguage.h"

#include <gtest/gtest.h>

using namespace quilven;

TEST (SystemLanguage, TheFirstPreferredLanguageIsTheSystemsAndPicksAJapaneseTypeface)
{
    const auto languages = preferredLanguages();
    ASSERT_FALSE (languages.isEmpty());
    EXPECT_EQ (languages[0], "ja-JP");
    EXPECT_TRUE (prefersJapanese (languages));
    EXPECT_EQ (defaultTypefaceFor (languages), japaneseTypeface());
    EXPECT_TRUE (japaneseTypeface().isNotEmpty());
}
