#pragma once

#include "editor/Backdrop.h"
#include "editor/KnobPictures.h"
#include "editor/DialogTexts.h"
#include "editor/EmbeddedImages.h"
#include "processor/PluginProcessor.h"
#include "update/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** The plug-in's window: a fixed 700 by 240 bitmap interface with five knobs, five numeric
    displays, the gain-reduction lamp, an invisible power toggle over the background's switch,
    an invisible click area over the logo and a badge shown while a newer version is out.

    Values flow from the parameters to the controls only through the 50 ms timer, without
    notification, so nothing the host automates is echoed back to it. */
class QuilvenAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public juce::Timer,
                                    public juce::Button::Listener
{
public:
    explicit QuilvenAudioProcessorEditor (QuilvenAudioProcessor&);
    ~QuilvenAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    /** The float parameter whose name is the knob's component name, or null. */
    juce::AudioParameterFloat* getParameterForSlider (juce::Slider*);

    /** Draws one numeric display at (x, y) from its cached image, rendering the digits again
        only when the value differs from the one last drawn there. A value of -99.9 or below
        leaves the display dark. */
    void setNumberDisplay (BackdropCanvas&, int x, int y, bool isInteger, int digits, double value,
                           bool showMinus);

    /** Draws one glyph ('0'..'9', '.' or '-') with its top-left corner at (x, y). */
    void drawNum (juce::Graphics&, int x, int y, char c);

    /** Opens the new-version dialog while a newer version is known, the About dialog otherwise,
        in the language the system prefers now. Returns at once. */
    void showAboutDialog();

private:
    // Declared ahead of the components so that they outlive every component drawn with them.
    KnobPictures knobPictures;
    std::vector<std::unique_ptr<juce::LookAndFeel>> lookAndFeels;

    /** The background, digits and glass as last composed, copied on every paint. */
    Backdrop backdrop;

public:
    juce::HashMap<juce::String, juce::Image> displayImageCache;
    juce::HashMap<juce::String, double> displayLastValues;

    QuilvenAudioProcessor& audioProcessor;

    juce::Slider trimSlider, amountSlider, wideSlider, bassSlider, outSlider;
    juce::ToggleButton enableButton;
    juce::ImageButton aboutButton;

    /** Trim, Amount, Wide, Bass, Out, in the units shown. Until the first timer tick they stay
        at a value that keeps the displays dark, as no parameter has been read yet. */
    std::array<double, 5> displayValues { -100.0, -100.0, -100.0, -100.0, -100.0 };

    juce::ImageButton notificationButton;

    /** Set once a newer version is known to be published. Shared with the update check's
        thread, which may outlive the editor and then writes only into its own share. */
    quilven::update::Flag updateAvailable = std::make_shared<std::atomic<bool>> (false);

    std::unique_ptr<juce::AlertWindow> updateAlert;
    std::unique_ptr<juce::AlertWindow> aboutAlert;

private:
    std::array<juce::Slider*, 5> knobs() noexcept;
    juce::AudioProcessorParameter* findParameterNamed (const juce::String& name) const;

    template <typename LookAndFeelType, typename... Arguments>
    void attachNewLookAndFeel (juce::Component&, Arguments&&...);

    void bindKnob (juce::AudioParameterFloat&);
    void bindEnableButton (juce::AudioParameterBool&);
    void setUpAboutButton();
    void setUpNotificationButton();
    void paintBackdrop (BackdropCanvas&, bool on);
    void renderDisplay (const quilven::images::Picture&, bool isInteger, int digits, double value,
                        bool showMinus);
    void openAboutDialog (const quilven::AboutText&);
    void openUpdateDialog (bool japanese, const quilven::AboutText&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilvenAudioProcessorEditor)
};
