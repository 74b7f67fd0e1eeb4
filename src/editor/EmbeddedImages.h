#pragma once

#include <QuilvenImages.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The editor's nine pictures, decoded on each use through the framework's image cache, which
    keeps recently used ones, so callers hold no images of their own.

    Each picture is embedded twice: at one image pixel per editor pixel and at twice that density
    for high-density screens. Drawing code asks for a picture with the Graphics it draws into and
    gets the density closest above the scale of that context's device pixels, where the host's
    content scale (the editor's transform), the monitor's scale and the framework's global scale
    all end up. It places the picture in editor pixels and lets the framework scale it down. */
namespace quilven::images
{
/** A picture decoded at one density (image pixels per editor pixel). Its size, positions and
    areas are in editor pixels, the same at every density. */
struct Picture
{
    juce::Image image;
    int density = 1;

    int getWidth() const noexcept { return image.getWidth() / density; }
    int getHeight() const noexcept { return image.getHeight() / density; }

    /** From the picture's pixels to editor pixels. */
    juce::AffineTransform toEditor() const noexcept
    {
        return juce::AffineTransform::scale (1.0f / static_cast<float> (density));
    }

    /** Draws the part `area` of the picture with its top-left corner at (x, y), at its own size. */
    void drawSection (juce::Graphics& g, int x, int y, juce::Rectangle<int> area) const
    {
        g.drawImage (image, x, y, area.getWidth(), area.getHeight(),
                     area.getX() * density, area.getY() * density,
                     area.getWidth() * density, area.getHeight() * density);
    }

    /** Draws the whole picture with its top-left corner at (x, y), at its own size. */
    void drawAt (juce::Graphics& g, int x, int y) const
    {
        drawSection (g, x, y, { getWidth(), getHeight() });
    }
};

/** The finest density the pictures are drawn at. */
constexpr int finestDensity = 2;

/** Scales this close to a density count as that density (hosts report 1.0000001 and the like). */
constexpr float scaleTolerance = 0.01f;

/** The density for a device with `deviceScale` device pixels per editor pixel: the coarsest that
    is at least as fine, or the finest there is. */
inline int densityFor (float deviceScale) noexcept
{
    const int density = static_cast<int> (std::ceil (deviceScale - scaleTolerance));
    return juce::jlimit (1, finestDensity, density);
}

inline float deviceScaleOf (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

/** Nearest-pixel drawing where the pictures for g land one to one on its device pixels; bilinear
    where the framework has to scale them (at 150 %, say), as nearest-pixel scaling would drop or
    double whole rows and columns of the artwork. */
inline juce::Graphics::ResamplingQuality resamplingFor (juce::Graphics& g)
{
    const float scale = deviceScaleOf (g);
    return std::abs (scale - static_cast<float> (densityFor (scale))) < scaleTolerance
               ? juce::Graphics::lowResamplingQuality
               : juce::Graphics::mediumResamplingQuality;
}

inline juce::Image decode (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

/** The variant of a picture for drawing into g. */
inline Picture pick (juce::Graphics& g, const char* single, int singleSize, const char* twice, int twiceSize)
{
    const int density = densityFor (deviceScaleOf (g));
    return density == 1 ? Picture { decode (single, singleSize), 1 } : Picture { decode (twice, twiceSize), 2 };
}

#define QUILVEN_PICTURE(function, name)                                                                       \
    /** At one image pixel per editor pixel. */                                                               \
    inline juce::Image function() { return decode (QuilvenImages::name##_png, QuilvenImages::name##_pngSize); } \
    /** For drawing into g, at the density that suits its device. */                                         \
    inline Picture function (juce::Graphics& g)                                                               \
    {                                                                                                         \
        return pick (g, QuilvenImages::name##_png, QuilvenImages::name##_pngSize,                             \
                     QuilvenImages::name##2x_png, QuilvenImages::name##2x_pngSize);                           \
    }

QUILVEN_PICTURE (backgroundOff, BackgroundOff)
QUILVEN_PICTURE (backgroundOn, BackgroundOn)
QUILVEN_PICTURE (knobTop, KnobTop)
QUILVEN_PICTURE (knobBaseStrip, KnobBaseStrip)
QUILVEN_PICTURE (glyphPoint, GlyphPoint)
QUILVEN_PICTURE (glueLamp, GlueLamp)
QUILVEN_PICTURE (glyphMinus, GlyphMinus)
QUILVEN_PICTURE (digitStrip, DigitStrip)
QUILVEN_PICTURE (displayOverlay, DisplayOverlay)

#undef QUILVEN_PICTURE
} // namespace quilven::images
