// The backdrop's pictures copied and blended straight into its pixels against the same pictures
// drawn through a Graphics: the same pixels.

#include "EditorHarness.h"

#include "editor/Backdrop.h"

TEST (BackdropCanvas, DrawsThePixelsAGraphicsDrawsAtBothDensities)
{
    for (const int density : { 1, 2 })
    {
        juce::Image direct (juce::Image::RGB, 700 * density, 240 * density, true);
        juce::Image drawn = direct.createCopy();
        juce::Graphics g (drawn);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (density)));
        BackdropCanvas canvas (direct, static_cast<float> (density));

        // The opaque background, the digits' strip in part and at the edges (cut off there), the
        // glass over them, and a glyph.
        const auto background = quilven::images::backgroundOn (g), strip = quilven::images::digitStrip (g);
        const auto glass = quilven::images::displayOverlay (g), minus = quilven::images::glyphMinus (g);
        ASSERT_EQ (background.density, density);

        const struct
        {
            const quilven::images::Picture& picture;
            int x, y;
            juce::Rectangle<int> area;
        } draws[] = {
            { background, 0, 0, { 700, 240 } },
            { strip, 60, 80, { 0, 71, 46, 142 } },
            { strip, 680, 200, { 0, 0, 46, 71 } },
            { strip, -20, -30, { 0, 213, 46, 71 } },
            { glass, 11, 74, { 603, 73 } },
            { minus, 300, 100, { 33, 71 } },
        };

        for (const auto& d : draws)
        {
            canvas.draw (d.picture, d.x, d.y, d.area);
            d.picture.drawSection (g, d.x, d.y, d.area);
        }

        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                ASSERT_EQ (direct.getPixelAt (x, y), drawn.getPixelAt (x, y)) << "density " << density << ", pixel " << x << ", " << y;
    }
}
