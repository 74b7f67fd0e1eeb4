#include "editor/Backdrop.h"

#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace
{
/** A row of premultiplied ARGB pixels blended over RGB ones as juce::PixelRGB::blend does: each
    colour channel becomes min (255, source + (target * (256 - alpha) >> 8)). */
void blendRow (juce::PixelRGB* target, const juce::uint8* source, int width)
{
    int i = 0;

#if defined(__SSE2__)
    // Two pixels at a time in 16-bit lanes, with the same products, shifts and saturation. Eight
    // target bytes are read for a pair's six, so the row's last pixel is left to the loop below.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16 (256);

    for (; i + 2 < width; i += 2)
    {
        auto* bytes = reinterpret_cast<juce::uint8*> (target + i);

        // Most of the glass and the digits are clear or opaque: a clear pair leaves the target
        // as it is and an opaque one replaces it, which is what the arithmetic gives there too.
        const int alphas = source[4 * i + 3] + source[4 * i + 7];

        if (alphas == 0)
            continue;

        if (alphas == 2 * 0xff)
        {
            target[i].set (*reinterpret_cast<const juce::PixelARGB*> (source + 4 * i));
            target[i + 1].set (*reinterpret_cast<const juce::PixelARGB*> (source + 4 * i + 4));
            continue;
        }

        const __m128i from = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (source + 4 * i)), zero);
        const __m128i packed = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (bytes)), zero);
        const __m128i to = _mm_unpacklo_epi64 (packed, _mm_srli_si128 (packed, 6)); // each pixel in a 64-bit half
        const __m128i alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (from, 0xff), 0xff);
        const __m128i sum = _mm_add_epi16 (from, _mm_srli_epi16 (_mm_mullo_epi16 (to, _mm_sub_epi16 (full, alpha)), 8));
        const __m128i result = _mm_packus_epi16 (sum, sum);
        const auto first = static_cast<juce::uint32> (_mm_cvtsi128_si32 (result));
        const auto second = static_cast<juce::uint32> (_mm_cvtsi128_si32 (_mm_srli_si128 (result, 4)));
        std::memcpy (bytes, &first, 3);
        std::memcpy (bytes + 3, &second, 3);
    }
#endif

    for (; i < width; ++i)
        target[i].blend (*reinterpret_cast<const juce::PixelARGB*> (source + 4 * i));
}
} // namespace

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

        // An opaque picture replaces the pixels, a transparent one is blended over them, as the
        // framework's image fill does.
        if (opaque)
            std::memcpy (target, line, sizeof (juce::PixelRGB) * static_cast<size_t> (landing.getWidth()));
        else
            blendRow (target, line, landing.getWidth());
    }
}
