/*
 * Draws the editor's three custom controls: the knob through the shared KnobPictures, the power
 * toggle as nothing at all, and the update badge as fixed shapes.
 */
#include "editor/CustomLookAndFeel.h"


void CustomLookAndFeel_RotarySlider::drawRotarySlider (juce::Graphics& g, int, int, int, int,
                                                       float sliderPosProportional, float, float,
                                                       juce::Slider&)
{
    // Frame 1 lights the scale and shows only at the very top of the range; frame 2 is spare.
    const int frame = static_cast<int> (sliderPosProportional) % 3;
    // A proportion of 0.25 gives 90 degrees, passed on as about 1.5708 radians; the slider's own
    // rotary angles are ignored.
    const float degrees = sliderPosProportional * 360.0f;
    pictures.draw (g, frame, degrees * 3.1415927f / 180.0f);
}

void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float,
                                               float, float, bool, bool, bool, bool)
{
    // Nothing is drawn; only g's resampling quality changes.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int,
                                                       int, int, const juce::Colour&, float,
                                                       juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // A 24-pixel disc, with a bar and a dot spanning x 10 to 14 that form the mark.
    g.setColour (juce::Colours::red);
    g.fillEllipse (0.0f, 0.0f, 24.0f, 24.0f);

    g.setColour (juce::Colours::white);
    g.fillRect (10, 4, 4, 10);
    g.fillRect (10, 17, 4, 4);
}
