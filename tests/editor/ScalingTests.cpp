// The editor on high-density screens: drawn from the pictures made for twice the density, to
// the same layout in editor pixels, whichever way the scale reaches it.

#include "EditorHarness.h"
#include "support/ScreenCapture.h"
#include "support/UpdateChecks.h"


using namespace quilven::test;

namespace
{
constexpr double blank = -100.0;

juce::Image decode (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

/** Places, in editor pixels, where the 2x pictures carry detail that an enlarged 1x picture
    cannot show. */
const struct
{
    const char* what;
    juce::Rectangle<int> area;
} details[] = {
    { "right-hand segments of the Amount display's 1", { 134 + 24, 75 + 10, 14, 52 } },
    { "marker of the Amount knob", { 156 + 28, 154 + 10, 8, 20 } },
    { "logo lettering", { 486, 30, 80, 26 } },
};

/** The editor at 200 % with Amount showing 100 and every knob at its minimum, composed straight
    from the 2x pictures. */
juce::Image composedFromTheFinePictures()
{
    juce::Image image (juce::Image::RGB, 1400, 480, true);
    juce::Graphics g (image);
    g.drawImageAt (decode (QuilvenImages::BackgroundOn2x_png, QuilvenImages::BackgroundOn2x_pngSize), 0, 0);

    const auto strip = decode (QuilvenImages::DigitStrip2x_png, QuilvenImages::DigitStrip2x_pngSize);
    for (const auto& [digit, offset] : { std::pair { 1, 0 }, std::pair { 0, 34 }, std::pair { 0, 68 } })
        g.drawImageAt (strip.getClippedImage ({ 0, digit * 142, 92, 142 }), 2 * (134 + offset), 2 * 75);

    const auto base = decode (QuilvenImages::KnobBaseStrip2x_png, QuilvenImages::KnobBaseStrip2x_pngSize);
    const auto cap = decode (QuilvenImages::KnobTop2x_png, QuilvenImages::KnobTop2x_pngSize);
    for (const int x : { 39, 156, 274, 392, 509 })
    {
        g.drawImageAt (base.getClippedImage ({ 0, 0, 128, 128 }), 2 * x, 2 * 154);
        g.drawImageAt (cap, 2 * x, 2 * 154);
    }

    g.drawImageAt (decode (QuilvenImages::DisplayOverlay2x_png, QuilvenImages::DisplayOverlay2x_pngSize), 2 * 11, 2 * 74);
    return image;
}

class EditorScaling : public ::testing::Test
{
protected:
    EditorScaling()
    {
        open.editor->stopTimer(); // the displays keep what the test sets
        open.editor->displayValues = { blank, 100.0, blank, blank, blank };
        open.processor.meterValue = 0.0;
    }

    ~EditorScaling() override { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }

    juce::Image snapshotAt (float scale)
    {
        return open.editor->createComponentSnapshot (open.editor->getLocalBounds(), true, scale);
    }

    /** The window as the screen shows it once its details match `expected` (drawn at `scale`),
        or as it is after five seconds. */
    static juce::Image screenMatching (juce::Component& window, const juce::Image& expected, int scale)
    {
        juce::Image shown;
        waitUntil ([&]
                   {
                       pumpMessages (20);
                       shown = captureScreenOf (window);
                       return shown.isValid() && differenceOverDetails (shown, expected, scale) <= 2;
                   },
                   std::chrono::seconds (5));
        return shown;
    }

    static int differenceOverDetails (const juce::Image& actual, const juce::Image& expected, int scale)
    {
        int largest = 0;

        for (const auto& detail : details)
            largest = juce::jmax (largest, largestDifference (actual, expected, detail.area * scale));

        return largest;
    }

    OpenEditor<> open;
};

TEST_F (EditorScaling, AtTwiceTheScaleTheFinePicturesAreDrawnAndNotTheCoarseOnesEnlarged)
{
    const auto atOne = snapshotAt (1.0f);
    const auto atTwo = snapshotAt (2.0f);
    ASSERT_EQ (atTwo.getBounds(), juce::Rectangle<int> (1400, 480));

    const auto fine = composedFromTheFinePictures();

    for (const auto quality : { juce::Graphics::lowResamplingQuality, juce::Graphics::highResamplingQuality })
    {
        const auto enlarged = atOne.rescaled (1400, 480, quality);

        for (const auto& detail : details)
        {
            const auto area = detail.area * 2;
            // Only glyph compositing through the display's own image may differ a little.
            EXPECT_LE (largestDifference (atTwo, fine, area), 4) << detail.what;
            // Where this holds, an editor drawing enlarged 1x pictures would fail the line above.
            EXPECT_GT (largestDifference (enlarged, fine, area), 40) << detail.what << ", quality " << quality;
        }
    }

    // Back at 100 %, the displays render again at their own density: nothing has changed there.
    EXPECT_EQ (largestDifference (snapshotAt (1.0f), atOne, atOne.getBounds()), 0);
}

/** The editor inside a window as the VST3 wrapper shows it on Linux and Windows: scaled by the
    host's content scale through its transform, the window sized to contain it. */
class WrapperView : public juce::Component
{
public:
    explicit WrapperView (juce::AudioProcessorEditor& e) : editor (e)
    {
        editor.removeFromDesktop();
        addAndMakeVisible (editor);
        setContentScale (1.0f);
        addToDesktop (0);
        setVisible (true);
    }

    void setContentScale (float scale)
    {
        editor.setScaleFactor (scale);
        setSize (getLocalArea (&editor, editor.getLocalBounds()).getWidth(),
                 getLocalArea (&editor, editor.getLocalBounds()).getHeight());
        repaint();
    }

private:
    juce::AudioProcessorEditor& editor;
};

TEST_F (EditorScaling, TheHostsContentScaleReachesThePaint)
{
    const auto expectedAtOne = snapshotAt (1.0f);
    const auto expectedAtTwo = snapshotAt (2.0f);
    WrapperView view (*open.editor);

    view.setContentScale (2.0f);
    auto shown = screenMatching (view, expectedAtTwo, 2);
    EXPECT_LE (differenceOverDetails (shown, expectedAtTwo, 2), 2);
    EXPECT_EQ (view.getLocalBounds(), juce::Rectangle<int> (1400, 480));

    // The layout stays in editor pixels.
    EXPECT_EQ (open.editor->getLocalBounds(), juce::Rectangle<int> (700, 240));
    EXPECT_EQ (open.editor->amountSlider.getBounds(), juce::Rectangle<int> (156, 154, 64, 64));

    view.setContentScale (1.0f);
    shown = screenMatching (view, expectedAtOne, 1);
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (700, 240));
    EXPECT_LE (differenceOverDetails (shown, expectedAtOne, 1), 2);

    open.editor.reset(); // before the window that holds it
}

TEST_F (EditorScaling, TheFrameworksGlobalScaleReachesThePaint)
{
    const auto expectedAtOne = snapshotAt (1.0f);
    const auto expectedAtTwo = snapshotAt (2.0f);

    // Set as an application sets it, before its windows open: windows open already keep their
    // size in device pixels.
    open.editor->removeFromDesktop();
    juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
    open.editor->addToDesktop (0);
    auto shown = screenMatching (*open.editor, expectedAtTwo, 2);
    EXPECT_EQ (shown.getHeight(), 480);
    EXPECT_LE (differenceOverDetails (shown, expectedAtTwo, 2), 2);
    EXPECT_EQ (open.editor->getLocalBounds(), juce::Rectangle<int> (700, 240));

    open.editor->removeFromDesktop();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    open.editor->addToDesktop (0);
    shown = screenMatching (*open.editor, expectedAtOne, 1);
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (700, 240));
    EXPECT_LE (differenceOverDetails (shown, expectedAtOne, 1), 2);
}
} // namespace
