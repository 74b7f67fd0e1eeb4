#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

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
        composing it with `compose` (given a Graphics in editor pixels) if `state` differs from
        the one it was last composed for. */
    template <typename Compose>
    void draw (juce::Graphics& g, juce::Rectangle<int> size, const State& state, Compose&& compose)
    {
        if (! (image.isValid() && state == composedFor))
        {
            const juce::Rectangle<int> pixels (devicePixels (size.getWidth(), state.deviceScale),
                                               devicePixels (size.getHeight(), state.deviceScale));

            // While the values move, this happens on every repaint: the image is kept, and
            // cleared only for the sake of a partly covered last column at odd scales.
            if (image.getBounds() == pixels)
                image.clear (pixels);
            else
                image = juce::Image (juce::Image::RGB, pixels.getWidth(), pixels.getHeight(), true);

            juce::Graphics composer (image);
            composer.addTransform (juce::AffineTransform::scale (state.deviceScale));
            compose (composer);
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
