// The editor's own drawing, checked on rendered snapshots against pictures made directly from
// the embedded images.

#include "EditorHarness.h"

#include <limits>

using namespace quilven::test;

namespace
{
constexpr double blank = -100.0;
const std::array<double, 5> allBlank { blank, blank, blank, blank, blank };

/** Everything above the knobs: the power switch, the displays, the logo and the lamp. */
const juce::Rectangle<int> aboveKnobs { 0, 0, 700, 154 };

/** Small differences come from compositing the glyphs through a display's own image. */
constexpr int compositingTolerance = 4;

class EditorPainting : public ::testing::Test
{
protected:
    juce::Image paint (bool on, const std::array<double, 5>& shown, double meter)
    {
        open.editor->enableButton.setToggleState (on, juce::dontSendNotification);
        open.editor->displayValues = shown;
        open.processor.meterValue = meter;
        return open.snapshot();
    }

    OpenEditor<> open;
};

TEST_F (EditorPainting, BeforeTheFirstTickTheDisplaysAreDarkAndTheLampFollowsTheMeter)
{
    for (const double meter : { 0.0, 0.5, 1.0 })
    {
        open.processor.meterValue = meter;
        const auto shot = open.snapshot();

        Reference expected (true);
        expected.put (quilven::images::glueLamp(), 632, 68, static_cast<float> (meter));
        expected.overlay();
        // The overlay drawn after the lamp must be at full opacity again.
        EXPECT_LE (largestDifference (shot, expected.image, aboveKnobs), 2) << "meter " << meter;
    }
}

TEST_F (EditorPainting, SwitchedOffShowsTheOffPictureWithNeitherDigitsNorLamp)
{
    const auto shot = paint (false, { -12.0, 100.0, 50.0, 0.0, 6.0 }, 1.0);

    Reference expected (false);
    expected.overlay();
    EXPECT_LE (largestDifference (shot, expected.image, aboveKnobs), 2);

    // And the on picture differs where the power switch is lit.
    Reference on (true);
    on.overlay();
    EXPECT_GT (largestDifference (shot, on.image, { 23, 18, 34, 34 }), 100);
}

TEST_F (EditorPainting, DigitsLandInTheCellsOfTheirDisplay)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    const struct
    {
        const char* what;
        size_t display;
        std::array<double, 5> shown;
        std::vector<std::pair<char, int>> glyphs; // glyph, offset from the display's left edge
    } cases[] = {
        { "Trim -12", 0, { -12.0, blank, blank, blank, blank }, { { '-', 3 }, { '1', 34 }, { '2', 68 } } },
        { "Trim -0.5 reads minus zero", 0, { -0.5, blank, blank, blank, blank }, { { '-', 3 }, { '0', 68 } } },
        { "Trim blank while the others draw", 0, { blank, 100.0, 50.0, 5.0, 6.0 }, {} },
        { "Amount 100", 1, { blank, 100.0, blank, blank, blank }, { { '1', 0 }, { '0', 34 }, { '0', 68 } } },
        { "Amount 99.99 truncates", 1, { blank, 99.99, blank, blank, blank }, { { '9', 34 }, { '9', 68 } } },
        { "Wide 5", 2, { blank, blank, 5.0, blank, blank }, { { '5', 68 } } },
        { "Bass shows no minus", 3, { blank, blank, blank, -42.0, blank }, { { '4', 34 }, { '2', 68 } } },
        { "Bass NaN draws nothing", 3, { blank, blank, blank, nan, blank }, {} },
        { "Out -6.0", 4, { blank, blank, blank, blank, -6.0 }, { { '-', 3 }, { '6', 34 }, { '.', 62 }, { '0', 72 } } },
        { "Out 0.0", 4, { blank, blank, blank, blank, 0.0 }, { { '0', 34 }, { '.', 62 }, { '0', 72 } } },
        { "Out -0.04", 4, { blank, blank, blank, blank, -0.04 }, { { '-', 3 }, { '0', 34 }, { '.', 62 }, { '0', 72 } } },
        { "Out 0.5", 4, { blank, blank, blank, blank, 0.5 }, { { '0', 34 }, { '.', 62 }, { '5', 72 } } },
        { "Out 12.5 is cut to four characters", 4, { blank, blank, blank, blank, 12.5 }, { { '1', 0 }, { '2', 34 }, { '.', 62 }, { '5', 72 } } },
    };

    const std::array<int, 5> displayX { 17, 134, 252, 370, 489 };

    for (const auto& c : cases)
    {
        const auto shot = paint (true, c.shown, 0.0);

        Reference expected (true);
        for (const auto& [glyph, offset] : c.glyphs)
            expected.glyph (glyph, displayX[c.display] + offset, 75);
        expected.overlay();

        // The cells of this display: three or four digits of 46 pixels, advancing by 34.
        const int width = c.display == 4 ? 72 + 46 : 68 + 46;
        const juce::Rectangle<int> cells { displayX[c.display], 75, width, 71 };
        EXPECT_LE (largestDifference (shot, expected.image, cells), compositingTolerance) << c.what;
    }
}

/** Pure green under the glass: nothing else on the faceplate comes close. */
bool showsMark (const juce::Image& shot, int x, int y)
{
    const auto c = shot.getPixelAt (x, y);
    return c.getGreen() > 200 && c.getRed() < 80 && c.getBlue() < 80;
}

TEST_F (EditorPainting, ADisplayRendersItsDigitsAgainOnlyWhenItsValueChanges)
{
    const juce::String key ("134_75_3");
    const juce::Rectangle<int> amountCells { 134, 75, 114, 71 };
    const juce::Point<int> mark { 40, 30 }; // inside the display's image, in its middle cell

    paint (true, { blank, 100.0, blank, blank, blank }, 0.0);
    ASSERT_TRUE (open.editor->displayImageCache.contains (key));
    EXPECT_EQ (open.editor->displayLastValues[key], 100.0);

    // Scribble on the cached digits: composed again for a change elsewhere (the Out display
    // lighting up), the editor must show them as they are, since this value has not changed.
    auto cached = open.editor->displayImageCache[key];
    cached.setPixelAt (mark.x, mark.y, juce::Colours::lime);

    auto shot = paint (true, { blank, 100.0, blank, blank, 0.0 }, 0.0);
    EXPECT_TRUE (showsMark (shot, 134 + mark.x, 75 + mark.y));

    // A new value renders afresh, clearing the old digits and the scribble.
    shot = paint (true, { blank, 5.0, blank, blank, blank }, 0.0);
    Reference expected (true);
    expected.glyph ('5', 134 + 68, 75);
    expected.overlay();
    EXPECT_LE (largestDifference (shot, expected.image, amountCells), compositingTolerance);
    EXPECT_EQ (open.editor->displayLastValues[key], 5.0);

    // Switched off and on again, the last digits come straight back from the cache.
    paint (false, { blank, 7.0, blank, blank, blank }, 0.0);
    cached.setPixelAt (mark.x, mark.y, juce::Colours::lime);
    shot = paint (true, { blank, 5.0, blank, blank, blank }, 0.0);
    EXPECT_TRUE (showsMark (shot, 134 + mark.x, 75 + mark.y));
}
} // namespace
