#include "LevelPlot.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace
{
const juce::Colour backgroundColour (0xfff4f3ef), panelColour (0xffffffff), gridColour (0xffe1dfd9),
    frameColour (0xff9a978f), textColour (0xff2a2925), inputColour (0xff5a7fa8), outputColour (0xffe0731c),
    reductionColour (0xffc63d3d);

// Below this, window levels are silence as far as a mix is concerned; the panel stops there.
constexpr float levelFloorDb = -60.0f;

using Window = LevelReport::Window;

/** The default sans-serif family, asked for by style name: some families call their plain
    style "Book", which the framework's lookup does not take for regular and so falls back to
    whichever style it found first, often the bold one. */
juce::Font plotFont (float height, bool bold = false)
{
    return { juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Book", height };
}

/** The outline a font draws for one character. */
juce::String glyphOutline (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    juce::Path path;

    if (glyphs.getNumGlyphs() > 0)
        glyphs.getGlyph (0).createPath (path);

    return path.toString();
}

/** The characters of `text` a font has no glyph for: those it draws exactly as a character of
    the last private-use plane, which no font has (the framework draws a missing glyph as the
    font's empty box, on Linux and Windows alike). */
juce::String charactersWithoutGlyphs (const juce::Font& font, const juce::String& text)
{
    const auto missing = glyphOutline (font, (juce::juce_wchar) 0x10fffd);
    juce::String result;

    for (auto c : text)
        if (! juce::CharacterFunctions::isWhitespace (c) && ! result.containsChar (c) && glyphOutline (font, c) == missing)
            result += juce::String::charToString (c);

    return result;
}

/** The title, each character in a font that has it: the plot's own where it can (names in
    Japanese or Chinese it often cannot), the first installed family that has all the rest for
    the rest, and where no family has them, the characters written as U+XXXX instead of boxes. */
void drawTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area)
{
    const auto own = plotFont (17.0f, true);
    const auto lacking = charactersWithoutGlyphs (own, title);
    std::optional<juce::Font> fallback;

    if (lacking.isNotEmpty())
        for (const auto& family : juce::Font::findAllTypefaceNames())
            if (const juce::Font font (family, 17.0f, juce::Font::plain); charactersWithoutGlyphs (font, lacking).isEmpty())
            {
                fallback = font;
                break;
            }

    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::none);

    for (auto c : title)
    {
        const bool missing = lacking.containsChar (c);

        if (missing && fallback)
            text.append (juce::String::charToString (c), *fallback, textColour);
        else if (missing)
            text.append ("U+" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4), own, textColour);
        else
            text.append (juce::String::charToString (c), own, textColour);
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());
    text.draw (g, area);
}

/** Where values of one panel land: time runs across it, the value range down it. */
struct Panel
{
    juce::Rectangle<float> area;
    double seconds;
    float valueAtTop, valueAtBottom;

    float xFor (double time) const
    {
        return area.getX() + (float) (time / seconds) * area.getWidth();
    }

    float yFor (float value) const
    {
        const auto clamped = juce::jlimit (std::min (valueAtTop, valueAtBottom), std::max (valueAtTop, valueAtBottom), value);
        return juce::jmap (clamped, valueAtTop, valueAtBottom, area.getY(), area.getBottom());
    }
};

/** A grid spacing of 1, 2 or 5 times a power of ten that splits `range` into at most `maxSteps`. */
double roundStep (double range, int maxSteps)
{
    const double rough = range / maxSteps;
    const double power = std::pow (10.0, std::floor (std::log10 (rough)));

    for (double multiple : { 1.0, 2.0, 5.0 })
        if (multiple * power >= rough)
            return multiple * power;

    return 10.0 * power;
}

juce::String tickLabel (double value, double step)
{
    const int decimals = step >= 1.0 ? 0 : (int) std::ceil (-std::log10 (step) - 1.0e-9);
    return juce::String (value, decimals);
}

/** A value held across a stretch of the time axis. */
struct Step
{
    float left, right, value;
};

/** Each window as a step across the time it covers, windows that start in the same pixel column
    merged into one step keeping the largest value: a long file then draws as its envelope instead
    of a solid block, and peaks are never averaged away. */
std::vector<Step> steps (const LevelReport& report, const Panel& panel, float Window::*value)
{
    std::vector<Step> result;

    for (int i = 0; i < report.windows.size(); ++i)
    {
        const float left = panel.xFor (i * report.windowSeconds);
        const float right = panel.xFor (std::min ((i + 1) * report.windowSeconds, report.seconds));
        const float v = report.windows.getReference (i).*value;

        if (! result.empty() && std::floor (result.back().left) == std::floor (left))
        {
            result.back().right = right;
            result.back().value = std::max (result.back().value, v);
        }
        else
        {
            result.push_back ({ left, right, v });
        }
    }

    return result;
}

/** The outline of the steps, or with `baseValue` the area between them and that value. */
juce::Path outline (const std::vector<Step>& trace, const Panel& panel, std::optional<float> baseValue)
{
    juce::Path path;

    if (trace.empty())
        return path;

    const auto start = juce::Point<float> (trace.front().left, panel.yFor (baseValue.value_or (trace.front().value)));
    path.startNewSubPath (start);

    for (const auto& step : trace)
    {
        path.lineTo (step.left, panel.yFor (step.value));
        path.lineTo (step.right, panel.yFor (step.value));
    }

    if (baseValue.has_value())
    {
        path.lineTo (trace.back().right, start.y);
        path.closeSubPath();
    }

    return path;
}

void drawTrace (juce::Graphics& g, const LevelReport& report, const Panel& panel, float Window::*value,
                juce::Colour colour, std::optional<float> fillTo)
{
    const auto trace = steps (report, panel, value);

    if (fillTo.has_value())
    {
        g.setColour (colour.withAlpha (0.25f));
        g.fillPath (outline (trace, panel, fillTo));
    }

    g.setColour (colour);
    g.strokePath (outline (trace, panel, std::nullopt), juce::PathStrokeType (1.5f, juce::PathStrokeType::curved));
}

/** How many pieces of the traces' outlines cross a box. */
int crossings (const juce::Rectangle<float>& box, const std::vector<std::vector<Step>>& traces, const Panel& panel)
{
    int count = 0;

    for (const auto& trace : traces)
        for (size_t i = 0; i < trace.size(); ++i)
        {
            const float y = panel.yFor (trace[i].value);
            const float before = i > 0 ? panel.yFor (trace[i - 1].value) : y;
            count += box.intersects (juce::Line<float> (trace[i].left, y, trace[i].right, y)) ? 1 : 0;
            count += before != y && box.intersects (juce::Line<float> (trace[i].left, before, trace[i].left, y)) ? 1 : 0;
        }

    return count;
}

/** The integrated loudness as a dashed line across the level panel, in the colour of its curve,
    with its label where no curve and no label in `taken` runs through it, as near the line as
    that allows: at the right end first, above the line for the input and below it for the output,
    then further left, further away and on the other side. Silence has no loudness and no line.
    Returns the label's box. */
juce::Rectangle<float> drawLoudnessLine (juce::Graphics& g, const Panel& panel, const Loudness& loudness, juce::Colour colour,
                                         const char* what, bool labelAbove, const std::vector<std::vector<Step>>& traces,
                                         const std::vector<juce::Rectangle<float>>& taken)
{
    if (! std::isfinite (loudness.integratedLufs))
        return {};

    const float y = panel.yFor ((float) loudness.integratedLufs);
    const float dashes[] = { 8.0f, 5.0f };
    juce::Path line, dashed;
    line.startNewSubPath (panel.area.getX(), y);
    line.lineTo (panel.area.getRight(), y);
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, line, dashes, 2);
    g.setColour (colour.darker (0.3f));
    g.fillPath (dashed);

    const auto label = juce::String (what) + " " + levelText (loudness.integratedLufs) + " LUFS";
    const auto font = plotFont (13.0f, true);
    const float width = font.getStringWidthFloat (label) + 10.0f, height = 15.0f;
    std::optional<std::pair<int, juce::Rectangle<float>>> best;

    for (int away = 0; away * height < panel.area.getHeight(); ++away)
        for (int position = 0; position < 8; ++position)
            for (const bool above : { labelAbove, ! labelAbove })
            {
                const float right = panel.area.getRight() - 4.0f - (float) position * (panel.area.getWidth() - width - 8.0f) / 7.0f;
                const float top = above ? y - 3.0f - height - (float) away * height : y + 3.0f + (float) away * height;
                const juce::Rectangle<float> box (right - width, top, width, height);

                if (! panel.area.reduced (1.0f).contains (box))
                    continue;

                int cost = 100000 * crossings (box, traces, panel) + 10 * away + position;

                for (const auto& other : taken)
                    cost += box.intersects (other) ? 1000000 : 0;

                if (! best || cost < best->first)
                    best = { cost, box };
            }

    const auto box = best ? best->second : juce::Rectangle<float> (panel.area.getRight() - width - 4.0f, y + 3.0f, width, 15.0f);
    g.setColour (panelColour.withAlpha (0.85f));
    g.fillRect (box);
    g.setColour (colour.darker (0.3f));
    g.setFont (font);
    g.drawText (label, box, juce::Justification::centred, false);
    return box;
}

/** Text turned a quarter turn anticlockwise, centred on `centre`, as a vertical axis title. */
void drawVerticalTitle (juce::Graphics& g, const juce::String& text, juce::Point<float> centre)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (text, juce::Rectangle<float> (240.0f, 20.0f).withCentre (centre), juce::Justification::centred, false);
}

/** The panel's background, value grid with labels on the left, time grid and frame. */
void drawPanel (juce::Graphics& g, const Panel& panel, double valueStep, double timeStep, const juce::String& title)
{
    g.setColour (panelColour);
    g.fillRect (panel.area);
    g.setFont (plotFont (13.0f));

    const auto low = std::min (panel.valueAtTop, panel.valueAtBottom);
    const auto high = std::max (panel.valueAtTop, panel.valueAtBottom);

    for (double v = std::ceil (low / valueStep) * valueStep; v <= high + 1.0e-6; v += valueStep)
    {
        const float y = panel.yFor ((float) v);
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) std::round (y), panel.area.getX(), panel.area.getRight());
        g.setColour (textColour);
        g.drawText (tickLabel (v, valueStep), juce::Rectangle<float> (panel.area.getX() - 48.0f, y - 8.0f, 42.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }

    g.setColour (gridColour);

    for (double t = timeStep; t < panel.seconds; t += timeStep)
        g.drawVerticalLine ((int) std::round (panel.xFor (t)), panel.area.getY(), panel.area.getBottom());

    g.setColour (frameColour);
    g.drawRect (panel.area, 1.0f);
    g.setColour (textColour);
    drawVerticalTitle (g, title, { panel.area.getX() - 62.0f, panel.area.getCentreY() });
}

void drawTimeAxis (juce::Graphics& g, const Panel& panel, double timeStep)
{
    g.setColour (textColour);
    g.setFont (plotFont (13.0f));

    for (double t = 0.0; t <= panel.seconds + 1.0e-9; t += timeStep)
        g.drawText (tickLabel (t, timeStep), juce::Rectangle<float> (60.0f, 16.0f).withCentre ({ panel.xFor (t), panel.area.getBottom() + 12.0f }),
                    juce::Justification::centred, false);

    g.drawText ("time (s)", juce::Rectangle<float> (200.0f, 18.0f).withCentre ({ panel.area.getCentreX(), panel.area.getBottom() + 34.0f }),
                juce::Justification::centred, false);
}

void drawLegend (juce::Graphics& g, juce::Rectangle<float> row)
{
    const auto font = plotFont (13.0f);
    g.setFont (font);
    const std::pair<const char*, juce::Colour> entries[] = { { "input", inputColour },
                                                             { "output", outputColour },
                                                             { "gain reduction", reductionColour } };

    for (auto it = std::rbegin (entries); it != std::rend (entries); ++it)
    {
        auto entry = row.removeFromRight (22.0f + 6.0f + font.getStringWidthFloat (it->first));
        row.removeFromRight (24.0f);
        g.setColour (it->second);
        g.fillRect (entry.removeFromLeft (22.0f).withSizeKeepingCentre (22.0f, 3.0f));
        g.setColour (textColour);
        g.drawText (it->first, entry.withTrimmedLeft (6.0f), juce::Justification::centredLeft, false);
    }
}

float loudestWindowDb (const LevelReport& report)
{
    float loudest = levelFloorDb;

    for (const auto& w : report.windows)
        loudest = std::max ({ loudest, w.inputRmsDb, w.outputRmsDb });

    return loudest;
}
} // namespace

juce::Image drawLevelPlot (const LevelReport& report, const Loudness& input, const Loudness& output, const juce::String& title)
{
    // The framework's fonts (its list of typefaces, which the title's search for glyphs walks,
    // and their lazily loaded faces) are not safe to use from two threads at once: a batch's
    // workers draw their plots one at a time.
    static std::mutex fontsInUse;
    const std::lock_guard<std::mutex> drawing (fontsInUse);

    juce::Image image (juce::Image::RGB, levelPlotWidth, levelPlotHeight, false);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    const double seconds = report.seconds > 0.0 ? report.seconds : 1.0;
    const double timeStep = roundStep (seconds, 12);

    // Levels: 0 dBFS on top unless the material goes over it; steps of 6 dB, widened for a tall range.
    const float levelTop = std::max (0.0f, std::ceil (loudestWindowDb (report) / 6.0f) * 6.0f);
    double levelStep = 6.0;

    while ((levelTop - levelFloorDb) / levelStep > 12.0)
        levelStep *= 2.0;

    const Panel levels { { 84.0f, 46.0f, levelPlotWidth - 108.0f, 232.0f }, seconds, levelTop, levelFloorDb };

    // Gain reduction grows downwards from 0 dB, as on a meter.
    const double reductionRange = std::max (3.0, report.maxReductionDb);
    const double reductionStep = roundStep (reductionRange, 4);
    const Panel reduction { { levels.area.getX(), 312.0f, levels.area.getWidth(), 124.0f }, seconds,
                            0.0f, (float) (std::ceil (reductionRange / reductionStep) * reductionStep) };

    drawTitle (g, title, { levels.area.getX(), 12.0f, levels.area.getWidth() - 330.0f, 24.0f });
    drawLegend (g, { levels.area.getX(), 12.0f, levels.area.getWidth(), 24.0f });

    drawPanel (g, levels, levelStep, timeStep, "RMS level (dBFS), 20 ms");
    drawTrace (g, report, levels, &Window::inputRmsDb, inputColour, levelFloorDb);
    drawTrace (g, report, levels, &Window::outputRmsDb, outputColour, std::nullopt);
    const std::vector<std::vector<Step>> traces { steps (report, levels, &Window::inputRmsDb), steps (report, levels, &Window::outputRmsDb) };
    const bool inputAbove = ! (input.integratedLufs < output.integratedLufs);
    const auto inputLabel = drawLoudnessLine (g, levels, input, inputColour, "input", inputAbove, traces, {});
    drawLoudnessLine (g, levels, output, outputColour, "output", ! inputAbove, traces, { inputLabel });

    g.setColour (textColour);
    g.setFont (plotFont (13.0f));
    g.drawText ("gain reduction: largest " + juce::String (report.maxReductionDb, 1) + " dB, average "
                    + juce::String (report.averageReductionDb, 1) + " dB",
                juce::Rectangle<float> (reduction.area.getX(), levels.area.getBottom() + 6.0f, reduction.area.getWidth(), 22.0f),
                juce::Justification::centredRight, false);

    drawPanel (g, reduction, reductionStep, timeStep, "gain reduction (dB)");
    drawTrace (g, report, reduction, &Window::reductionDb, reductionColour, 0.0f);
    drawTimeAxis (g, reduction, timeStep);
    return image;
}
