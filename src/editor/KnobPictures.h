#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

/** The knob as it looks at one position, drawn once and kept for the paints that follow.

    Turning the cap costs a resampled draw of the whole cap, four times the pixels on a
    high-density screen, and the editor repaints 20 times a second, its knobs mostly still. So a
    knob is drawn (base frame, then the cap turned over it) into a picture with one pixel per
    device pixel, which later paints copy one to one; knobs that stand at the same position share
    their picture. Where the screen's scale is not a whole density (150 %, say) the picture would
    be resampled once more, and the knob is drawn directly instead.

    Blending the cap onto the base first and the two then onto the screen could round differently
    from blending both onto the screen, but the base is opaque wherever the cap covers it, so the
    pixels come out the same (the editor tests compare them at both densities). */
class KnobPictures
{
public:
    /** Draws the knob with base frame `frame` and the cap turned by `radians` into g, whose
        origin is the knob's top-left corner. */
    void draw (juce::Graphics& g, int frame, float radians);

    /** The same straight into g, both layers blended there. */
    static void drawDirectly (juce::Graphics& g, int frame, float radians);

    /** Pictures kept: one for each of the editor's five knobs. */
    static constexpr size_t capacity = 5;

private:
    struct Entry
    {
        int frame = -1, density = 0;
        float radians = 0.0f;
        juce::Image image;
        std::uint64_t lastUse = 0;
    };

    const Entry& pictureFor (int frame, float radians, int density);

    std::array<Entry, capacity> entries;
    std::uint64_t uses = 0;
};
