#include "editor/Backdrop.h"

#include <cstring>

BackdropCanvas::BackdropCanvas (juce::Image& target, float deviceScale) : image (target), composer (target)
{
    composer.addTransform (juce::AffineTransform::scale (deviceScale));

    if (deviceScale == std::floor (deviceScale))
        wholeScale = static_cast<int> (deviceScale);
}

void BackdropCanvas::draw (const quilven::images::Picture& picture, int x, int y, juce::Rectangle<int> area)
{
    const int density = picture.density;

    if (density != wholeScale || image.getFormat() != juce::Image::RGB)
    {
        picture.drawSection (composer, x, y, area);
        return;
    }

    // In device pixels: where the section lands, cut to the image, and where it comes from.
    const auto source = area * density;
    const auto landing = source.withPosition (x * density, y * density).getIntersection (image.getBounds());

    if (landing.isEmpty())
        return;

    const juce::Point<int> offset = source.getPosition() - juce::Point<int> (x * density, y * density);
    juce::Image pixels = picture.image; // shares its pixels; the reading constructor wants no const
    const juce::Image::BitmapData from (pixels, landing.getX() + offset.x, landing.getY() + offset.y,
                                        landing.getWidth(), landing.getHeight(), juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (image, landing.getX(), landing.getY(), landing.getWidth(), landing.getHeight(),
                                juce::Image::BitmapData::readWrite);
    const bool opaque = picture.image.getFormat() == juce::Image::RGB;

    for (int row = 0; row < landing.getHeight(); ++row)
    {
        auto* target = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (row));
        const auto* line = from.getLinePointer (row);

        // An opaque picture replaces the pixels; a transparent one is blended over them with
        // the framework's blend, which leaves a pixel under a clear one as it is and puts an
        // opaque one's colour in its place, so those two cases take a shortcut to the same bits.
        if (opaque)
        {
            std::memcpy (target, line, sizeof (juce::PixelRGB) * static_cast<size_t> (landing.getWidth()));
            continue;
        }

        for (int i = 0; i < landing.getWidth(); ++i)
        {
            const auto& pixel = *reinterpret_cast<const juce::PixelARGB*> (line + i * from.pixelStride);
            const auto alpha = pixel.getAlpha();

            if (alpha == 0xff)
                target[i].set (pixel);
            else if (alpha != 0)
                target[i].blend (pixel);
        }
    }
}
