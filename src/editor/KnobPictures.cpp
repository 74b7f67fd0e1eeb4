/*
 * Draws a knob either straight into a Graphics or through a cache of prerendered pictures keyed by
 * frame, angle and density. draw picks the path from the device scale, and pictureFor reuses a
 * matching entry or redraws the least recently used one with drawDirectly.
 */
#include "editor/KnobPictures.h"

#include "editor/EmbeddedImages.h"

#include <algorithm>
#include <cmath>

void KnobPictures::drawDirectly (juce::Graphics& g, int frame, float radians)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto base = quilven::images::knobBaseStrip (g);
    // The strip stacks three frames vertically: a 192-pixel strip gives 64-pixel frames, and frame
    // 2 starts at 128.
    const int frameHeight = base.getHeight() / 3;
    base.drawSection (g, 0, 0, { 0, frame * frameHeight, base.getWidth(), frameHeight });

    const auto cap = quilven::images::knobTop (g);
    g.drawImageTransformed (cap.image, cap.toEditor().rotated (radians, 32.0f, 32.0f));
}

void KnobPictures::draw (juce::Graphics& g, int frame, float radians)
{
    const float scale = quilven::images::deviceScaleOf (g);
    const int density = quilven::images::densityFor (scale);

    // At a scale of 1.5 the density is 2 and the gap of 0.5 exceeds the tolerance, so the knob is
    // drawn directly; at 2.005 the gap is 0.005 and the cached picture is used.
    if (std::abs (scale - static_cast<float> (density)) >= quilven::images::scaleTolerance)
    {
        drawDirectly (g, frame, radians);
        return;
    }

    const auto& picture = pictureFor (frame, radians, density);
    g.drawImageTransformed (picture.image, juce::AffineTransform::scale (1.0f / static_cast<float> (density)));
}

const KnobPictures::Entry& KnobPictures::pictureFor (int frame, float radians, int density)
{
    ++uses;
    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e)
                                     { return e.frame == frame && e.radians == radians && e.density == density; });

    if (found != entries.end())
    {
        found->lastUse = uses;
        return *found;
    }

    // On a miss the least recently used entry is redrawn; entries never used have lastUse 0 and go
    // first.
    auto& oldest = *std::min_element (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
                                      { return a.lastUse < b.lastUse; });
    const int size = quilven::images::knobTop().getWidth() * density;

    if (oldest.image.getWidth() != size)
        oldest.image = juce::Image (juce::Image::ARGB, size, size, true);
    else
        oldest.image.clear (oldest.image.getBounds());

    juce::Graphics picture (oldest.image);
    picture.addTransform (juce::AffineTransform::scale (static_cast<float> (density)));
    drawDirectly (picture, frame, radians);

    oldest.frame = frame;
    oldest.radians = radians;
    oldest.density = density;
    oldest.lastUse = uses;
    return oldest;
}
