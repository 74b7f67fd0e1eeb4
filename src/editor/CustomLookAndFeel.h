#pragma once

#include "editor/KnobPictures.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Knob drawn from bitmaps: one frame of the base strip under a cap that turns once clockwise
    from 12 o'clock across the whole range, through the pictures the editor's knobs share. */
class CustomLookAndFeel_RotarySlider : public juce::LookAndFeel_V4
{
public:
    explicit CustomLookAndFeel_RotarySlider (KnobPictures& sharedPictures) : pictures (sharedPictures) {}

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

private:
    KnobPictures& pictures;
};

/** The power switch is part of the background picture, so the toggle over it draws nothing. */
class CustomLookAndFeel_EnableBtn : public juce::LookAndFeel_V4
{
public:
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

/** The new-version badge: a red disc with a white exclamation mark, the same in every state. */
class CustomLookAndFeel_NoticationBtn : public juce::LookAndFeel_V4
{
public:
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW,
                          int imageH, const juce::Colour& overlayColour, float imageOpacity,
                          juce::ImageButton&) override;
};
