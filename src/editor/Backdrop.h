#pragma once

#include "editor/EmbeddedImages.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

/** Where the backdrop's pictures are composed: an image with one pixel per device pixel.

    Where a picture's pixels land one to one on the image's (a screen at 100 % or 200 %), they
    are copied or blended straight into it, with the framework's own per-pixel blend: the same
    pixels as drawing through a Graphics, without the cost of its general path, which on a
    high-density screen took most of a repaint while the displays moved. Elsewhere (150 %, say)
    the pictures are drawn through a Graphics, which resamples them. */
class BackdropCanvas
{
public:
    BackdropCanvas (juce::Image& target, float deviceScale);

    /** In editor pixels, at the device scale; pictures are picked for it. */
    juce::Graphics& graphics() noexcept { return composer; }

    /** Draws the part `area` of the picture with its top-left corner at (x, y), at its own size,
        as Picture::drawSection does. */
    void draw (const quilven::images::Picture& picture, int x, int y, juce::Rectangle<int> area);

    void draw (const quilven::images::Picture& picture, int x, int y)
    {
        draw (picture, x, y, { picture.getWidth(), picture.getHeight() });
    }

private:
    juce::Image& image;
    juce::Graphics composer;
    int wholeScale = 0; // the device scale where it is a whole number, 0 elsewhere
};

/** The part of the editor's picture under its lamp and knobs: the background, the digits and the
    glass over them, composed at the density of the screen.

    Blending the digits and the glass costs many times more than copying opaque pixels, the more
    so on high-density screens, and the editor's 50 ms repaint finds them unchanged nearly every
    time. So they are composed once into an image with one pixel per device pixel and copied one
    to one on every paint, until the screen's scale, the power state or a displayed value
    changes. Composed through a Graphics with the same scale as the screen's, the image holds
    exactly the pixels that drawing straight onto the screen would leave there. */
class Backdrop
{
public:
    /** Everything the composed pixels depend on. */
    struct State
    {
        float deviceScale = 0.0f;
        bool on = false;
        std::array<double, 5> displayValues {};

        /** A not-a-number value never equals itself, so a display showing one is composed anew
            each time, as its own image is rendered anew. */
        bool operator== (const State& other) const noexcept
        {
            return deviceScale == other.deviceScale && on == other.on && displayValues == other.displayValues;
        }
    };

    /** Draws the backdrop of an editor of `size` editor pixels at its top-left corner in g, first
        composing it with `compose` (given a BackdropCanvas) if `state` differs from the one it
        was last composed for. */
    template <typename Compose>
    void draw (juce::Graphics& g, juce::Rectangle<int> size, const State& state, Compose&& compose)
    {
        if (! (image.isValid() && state == composedFor))
        {
            const juce::Rectangle<int> pixels (devicePixels (size.getWidth(), state.deviceScale),
                                               devicePixels (size.getHeight(), state.deviceScale));

            // While the values move, this happens on every repaint: the image is kept, and
            // cleared only for the sake of a partly covered last column at odd scales (at whole
            // ones the opaque background covers every pixel).
            if (image.getBounds() != pixels)
                image = juce::Image (juce::Image::RGB, pixels.getWidth(), pixels.getHeight(), true);
            else if (state.deviceScale != std::floor (state.deviceScale))
                image.clear (pixels);

            BackdropCanvas canvas (image, state.deviceScale);
            compose (canvas);
            composedFor = state;
        }

        // One image pixel per device pixel: the framework copies it without resampling.
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / state.deviceScale));
    }

private:
    static int devicePixels (int editorPixels, float deviceScale)
    {
        return static_cast<int> (std::ceil (static_cast<float> (editorPixels) * deviceScale));
    }

    juce::Image image;
    State composedFor;
};
