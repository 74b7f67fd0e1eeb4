#pragma once

// Shared pieces of the editor tests: the editor of a real processor, put on the desktop so that
// mouse input goes through the window's peer exactly as the windowing system delivers it, a
// recorder of what the processor tells its host, and pixel helpers for rendered snapshots.

#include "editor/EmbeddedImages.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilven::test
{
/** Sets a parameter as host automation does: the value changes, nothing is reported back. */
inline void automate (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.setValue (normalisedValue);
}

//==============================================================================
/** What the processor reports to its host, as lines such as "begin Amount", "Amount=0.6" and
    "end Amount". */
class HostRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back (nameOf (index) + "=" + juce::String (value, 3).toStdString());
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + nameOf (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + nameOf (index));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    std::string nameOf (int index) const
    {
        return processor.getParameters()[index]->getName (100).toStdString();
    }

    juce::AudioProcessor& processor;
};

//==============================================================================
/** Sets the locale variables for one test and puts the previous ones back afterwards. */
class ScopedLocale
{
public:
    explicit ScopedLocale (const char* lang)
    {
        for (auto* name : names)
        {
            const char* value = std::getenv (name);
            saved.push_back (value != nullptr ? std::optional<std::string> (value) : std::nullopt);
            unsetenv (name);
        }

        setenv ("LANG", lang, 1);
    }

    ~ScopedLocale()
    {
        for (size_t i = 0; i < saved.size(); ++i)
        {
            if (saved[i].has_value())
                setenv (names[i], saved[i]->c_str(), 1);
            else
                unsetenv (names[i]);
        }
    }

private:
    static constexpr const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::optional<std::string>> saved;
};

//==============================================================================
/** Drives the main mouse through a component's window peer, with time stamps of its own so
    that separate actions never merge into multiple clicks by accident. */
class Mouse
{
public:
    explicit Mouse (juce::Component& windowToDrive) : window (windowToDrive) {}

    void press (juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys;
        send (p, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void dragTo (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }

    void release (juce::Point<float> p)
    {
        send (p, {});
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        pause();
        press (p, keys);
        release (p);
    }

    void drag (juce::Point<float> from, juce::Point<float> to, int steps)
    {
        pause();
        press (from);

        for (int i = 1; i <= steps; ++i)
            dragTo (from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps)));

        release (to);
    }

    void doubleClick (juce::Point<float> p)
    {
        pause();
        press (p);
        release (p);
        press (p);
        release (p);
    }

    void wheel (juce::Point<float> p, float deltaY)
    {
        pause();
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, nextTime(), details);
    }

private:
    juce::ComponentPeer& peer()
    {
        auto* p = window.getPeer();

        if (p == nullptr)
            throw std::logic_error ("the component driven is not on the desktop");

        return *p;
    }

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::int64 nextTime() { return time += 20; }

    /** Longer than the double-click interval. */
    void pause() { time += 2000; }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

//==============================================================================
/** A processor with its editor, made by the processor as a host has it made, and shown in a
    window of its own. */
template <typename Processor = QuilvenAudioProcessor>
struct OpenEditor
{
    OpenEditor()
    {
        editor.reset (dynamic_cast<QuilvenAudioProcessorEditor*> (processor.createEditor()));

        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }

    /** Lets the editor's timer do its work once, as 50 ms of idle time would. */
    void tick() { editor->timerCallback(); }

    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    Processor processor;
    std::unique_ptr<QuilvenAudioProcessorEditor> editor;
};

inline juce::Point<float> centreOf (const juce::Component& c)
{
    return c.getBounds().getCentre().toFloat();
}

//==============================================================================
/** Largest difference of any channel over an area, between an image and a reference image
    whose same area is compared. */
inline int largestDifference (const juce::Image& actual, const juce::Image& expected,
                              juce::Rectangle<int> area)
{
    int largest = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = actual.getPixelAt (x, y);
            const auto e = expected.getPixelAt (x, y);
            largest = juce::jmax (largest,
                                  std::abs (a.getRed() - e.getRed()),
                                  std::abs (a.getGreen() - e.getGreen()),
                                  std::abs (a.getBlue() - e.getBlue()));
            largest = juce::jmax (largest, std::abs (a.getAlpha() - e.getAlpha()));
        }
    }

    return largest;
}

/** A reference picture of the editor made directly from the embedded images. */
class Reference
{
public:
    explicit Reference (bool on)
        : image (juce::Image::RGB, 700, 240, true), g (image)
    {
        put (on ? images::backgroundOn() : images::backgroundOff(), 0, 0);
    }

    void put (const juce::Image& picture, int x, int y, float opacity = 1.0f)
    {
        g.setOpacity (opacity);
        g.drawImageAt (picture, x, y);
        g.setOpacity (1.0f);
    }

    /** One glyph of the lit display set: a digit, '.' or '-'. */
    void glyph (char c, int x, int y)
    {
        if (c == '.')
            put (images::glyphPoint(), x, y);
        else if (c == '-')
            put (images::glyphMinus(), x, y);
        else
            put (images::digitStrip().getClippedImage ({ 0, (c - '0') * 71, 46, 71 }), x, y);
    }

    void overlay() { put (images::displayOverlay(), 11, 74); }

    juce::Image image;

private:
    juce::Graphics g;
};
} // namespace quilven::test
