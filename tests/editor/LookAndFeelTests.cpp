// The knob, the power toggle and the badge as their look-and-feels draw them in the editor.

#include "EditorHarness.h"

using namespace quilven::test;

namespace
{
// Renders the component's own bounds at scale 1, children included, so pixel (x, y) of the result
// is pixel (x, y) of the component.
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Measures from the pixel's centre, not its corner, to (32, 32), the middle of the 64-pixel knob;
// for example, pixel (31, 31) lies about 0.71 from it.
float distanceFromKnobCentre (int x, int y)
{
    return juce::Point<float> (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f)
        .getDistanceFrom ({ 32.0f, 32.0f });
}

/** The cap image turned clockwise by whole quarter turns, moved pixel by pixel. */
juce::Colour capPixelTurned (const juce::Image& cap, int quarterTurns, int x, int y)
{
    // Each quarter turn maps (x, y) to (y, 63 - x) in the 64 by 64 cap. With one turn, snapshot
    // pixel (0, 0) reads cap pixel (0, 63).
    for (int i = 0; i < quarterTurns; ++i)
        std::tie (x, y) = std::make_tuple (y, 63 - x);

    return cap.getPixelAt (x, y);
}

// Takes the largest absolute difference over red, green, blue and alpha, so 0 means equal pixels
// and 255 is the most any channel can differ.
int channelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// Two bands are compared: the cap inside radius 19 against the turned cap, and the ring between 22
// and 31 against one base frame. The band from 19 to 22 is left out. Base frames are stacked 64
// rows apart in the strip.
TEST (KnobLook, CapTurnsOnceClockwiseOverTheRangeAndTheBaseLightsOnlyAtTheTop)
{
    OpenEditor<> open;
    auto& knob = open.editor->amountSlider;
    const auto base = quilven::images::knobBaseStrip();
    const auto cap = quilven::images::knobTop();

    // A quarter of the range is one quarter turn, so position 1.0 has turned fully round to 0
    // turns; only there does base frame 1 show.
    const struct
    {
        double position;
        int baseFrame;
        int quarterTurns;
    } cases[] = {
        { 0.0, 0, 0 },
        { 0.25, 0, 1 },
        { 0.5, 0, 2 },
        { 0.75, 0, 3 },
        { 1.0, 1, 0 },
    };

    for (const auto& c : cases)
    {
        // Positions are passed straight to setValue, so these cases take the knob's range to be 0
        // to 1.
        knob.setValue (c.position, juce::dontSendNotification);
        const auto shot = snapshotOf (knob);
        int capDifference = 0, ringDifference = 0;

        for (int y = 0; y < 64; ++y)
        {
            for (int x = 0; x < 64; ++x)
            {
                const auto r = distanceFromKnobCentre (x, y);

                // Inside its rim the cap covers everything; between the cap and the knob's
                // edge only the base shows, unscaled.
                if (r < 19.0f)
                    capDifference = juce::jmax (capDifference, channelDifference (shot.getPixelAt (x, y), capPixelTurned (cap, c.quarterTurns, x, y)));
                else if (r > 22.0f && r < 31.0f)
                    ringDifference = juce::jmax (ringDifference, channelDifference (shot.getPixelAt (x, y), base.getPixelAt (x, c.baseFrame * 64 + y)));
            }
        }

        EXPECT_LE (capDifference, 8) << "position " << c.position;
        EXPECT_LE (ringDifference, 3) << "position " << c.position;
    }
}

// If both 64-row frames looked alike, the top-position case above would pass with either frame, so
// some channel must differ by more than 100.
TEST (KnobLook, TheBaseFramesDifferSoTheTopOfTheRangeIsVisible)
{
    const auto base = quilven::images::knobBaseStrip();
    int largest = 0;

    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            largest = juce::jmax (largest, channelDifference (base.getPixelAt (x, y), base.getPixelAt (x, 64 + y)));

    EXPECT_GT (largest, 100);
}

// Both toggle states are tried in each of the three button states, and every snapshot pixel must
// have alpha 0. The first visible pixel stops the test.
TEST (ToggleLook, ThePowerToggleDrawsNothingInAnyState)
{
    OpenEditor<> open;
    auto& toggle = open.editor->enableButton;

    for (const bool on : { false, true })
    {
        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.setState (state);
            const auto shot = snapshotOf (toggle);

            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0) << x << "," << y << " on " << on << " state " << state;
        }
    }
}

TEST (BadgeLook, ARedDiscWithAWhiteExclamationMarkAtTheTopLeftWhateverTheState)
{
    OpenEditor<> open;
    auto& badge = open.editor->notificationButton;
    badge.setVisible (true);

    const auto red = juce::Colours::red, white = juce::Colours::white, none = juce::Colours::transparentBlack;
    const struct
    {
        int x, y;
        juce::Colour colour;
    } pixels[] = {
        { 12, 5, white }, { 11, 13, white }, // the bar
        { 12, 18, white }, { 11, 20, white }, // the dot
        { 12, 15, red }, // between bar and dot
        { 4, 12, red }, { 19, 12, red }, { 12, 1, red }, { 12, 22, red },
        { 0, 0, none }, { 23, 0, none }, { 0, 23, none }, { 23, 23, none }, // corners outside the disc
    };

    // The same coordinates are checked at both sizes, so the disc must keep its 24-pixel drawing
    // at the top left rather than scale with the button.
    for (const auto size : { 24, 40 })
    {
        badge.setSize (size, size);

        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            badge.setState (state);
            const auto shot = snapshotOf (badge);

            for (const auto& p : pixels)
                EXPECT_LE (channelDifference (shot.getPixelAt (p.x, p.y), p.colour), 2)
                    << p.x << "," << p.y << " size " << size << " state " << state;

            if (size > 24)
            {
                EXPECT_EQ (shot.getPixelAt (30, 30).getAlpha(), 0) << "the badge grew with the button";
            }
        }
    }
}
} // namespace

// Each case crops the on background where a knob sits and scales it to the density. It then
// requires kept pictures to match direct drawing pixel for pixel. The density order 2, 1, 2 and
// the repeated positions make pictures kept at one density face reuse after the other.
TEST (KnobLook, KeptPicturesGiveThePixelsOfDrawingStraightOnTheScreen)
{
    // Over the editor's background, at both densities and at positions that come and go, as one
    // editor's knobs would: every picture kept must be the one for the position asked for.
    KnobPictures pictures;

    for (const int density : { 2, 1, 2 })
    {
        for (const float position : { 0.0f, 0.123f, 0.25f, 0.5f, 0.777f, 0.123f, 0.999f, 1.0f, 0.0f })
        {
            // At density 2 the size is 128, and the background becomes 1400 by 480, cropped at
            // (160, 300).
            const int size = 64 * density;
            const auto background = quilven::images::backgroundOn().rescaled (700 * density, 240 * density)
                                        .getClippedImage ({ 80 * density, 150 * density, size, size });
            juce::Image direct = background.createCopy(), kept = background.createCopy();
            // Truncation gives frame 0 for every position below 1 and frame 1 at exactly 1.0.
            const int frame = static_cast<int> (position) % 3;
            // This is one full turn over the range: 0.25 gives about 1.571 radians.
            const float radians = position * 360.0f * 3.1415927f / 180.0f;

            {
                juce::Graphics g (direct);
                g.addTransform (juce::AffineTransform::scale (static_cast<float> (density)));
                KnobPictures::drawDirectly (g, frame, radians);
            }
            {
                juce::Graphics g (kept);
                g.addTransform (juce::AffineTransform::scale (static_cast<float> (density)));
                pictures.draw (g, frame, radians);
            }

            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    ASSERT_EQ (direct.getPixelAt (x, y), kept.getPixelAt (x, y))
                        << "density " << density << ", position " << position << ", pixel " << x << ", " << y;
        }
    }
}
