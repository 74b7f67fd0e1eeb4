#pragma once

#include <QuilvenImages.h>

#include <juce_graphics/juce_graphics.h>

/** The editor's nine pictures, decoded on each use through the framework's image cache, which
    keeps recently used ones, so callers hold no images of their own. */
namespace quilven::images
{
inline juce::Image decode (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

inline juce::Image backgroundOff()  { return decode (QuilvenImages::BackgroundOff_png, QuilvenImages::BackgroundOff_pngSize); }
inline juce::Image backgroundOn()   { return decode (QuilvenImages::BackgroundOn_png, QuilvenImages::BackgroundOn_pngSize); }
inline juce::Image knobTop()        { return decode (QuilvenImages::KnobTop_png, QuilvenImages::KnobTop_pngSize); }
inline juce::Image knobBaseStrip()  { return decode (QuilvenImages::KnobBaseStrip_png, QuilvenImages::KnobBaseStrip_pngSize); }
inline juce::Image glyphPoint()     { return decode (QuilvenImages::GlyphPoint_png, QuilvenImages::GlyphPoint_pngSize); }
inline juce::Image glueLamp()       { return decode (QuilvenImages::GlueLamp_png, QuilvenImages::GlueLamp_pngSize); }
inline juce::Image glyphMinus()     { return decode (QuilvenImages::GlyphMinus_png, QuilvenImages::GlyphMinus_pngSize); }
inline juce::Image digitStrip()     { return decode (QuilvenImages::DigitStrip_png, QuilvenImages::DigitStrip_pngSize); }
inline juce::Image displayOverlay() { return decode (QuilvenImages::DisplayOverlay_png, QuilvenImages::DisplayOverlay_pngSize); }
} // namespace quilven::images
