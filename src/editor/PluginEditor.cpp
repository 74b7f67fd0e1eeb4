#include "editor/PluginEditor.h"

#include "editor/CustomLookAndFeel.h"
#include "editor/EmbeddedImages.h"
#include "editor/PreferredLanguages.h"
#include "editor/UiLanguage.h"
#include "processor/ParameterAssign.h"
#include "processor/ParameterTable.h"
#include "update/MakerSite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
/** Where the knobs sit, in the order of knobs() and of the parameter table's knobs: Trim,
    Amount, Wide, Bass, Out. */
constexpr std::array<int, quilven::knobCount> knobX { 39, 156, 274, 392, 509 };

constexpr int knobY = 154;
constexpr int knobSize = 64;

/** The numeric displays, in knob order; the number each shows follows its knob's display rule. */
struct DisplayRow
{
    int x;
    int digits;
    bool isInteger;
    bool showsMinus;
};

constexpr std::array<DisplayRow, quilven::knobCount> displayTable { {
    { 17, 3, true, true },
    { 134, 3, true, false },
    { 252, 3, true, false },
    { 370, 3, true, false },
    { 489, 4, false, true },
} };

static_assert ([] {
    for (size_t i = 0; i < displayTable.size(); ++i)
        if (displayTable[i].isInteger != (quilven::knobRow (i).display.decimals == 0))
            return false;
    return true;
}(), "a display draws the decimals its unit promises");

constexpr int displayY = 75;

/** Glyphs carry this much overlap margin at their right edge beyond the digit advance. */
constexpr int glyphOverlap = 12;

/** A display whose value is at or below this is left dark. */
constexpr double blankDisplayValue = -99.9;

/** Stored before a display's first render, so that the first call always renders. */
constexpr double neverRenderedValue = -9999999.0;

/** Puts the repaints this module's windows have asked for on the screen now. The framework's
    Windows windows otherwise deliver them only on the display's vertical blank, which some
    systems never report (Wine answers DXGI's WaitForVBlank with "not implemented"): there the
    editor and its dialogs would keep the picture of their first paint. */
void deliverPendingRepaints()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}

void showParameterError (const juce::String& parameterID)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            "ParamError", "paramID : " + parameterID);
}
} // namespace

QuilvenAudioProcessorEditor::QuilvenAudioProcessorEditor (QuilvenAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    if (const auto typeface = quilven::defaultTypefaceFor (quilven::preferredLanguages());
        typeface.isNotEmpty())
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);

    // The power switch starts on, whether or not a parameter is bound to it.
    enableButton.setToggleState (true, juce::dontSendNotification);

    const auto parameters = audioProcessor.getParameters();

    for (auto* parameter : parameters)
    {
        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            bindKnob (*floatParameter);
        else if (auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
            bindEnableButton (*boolParameter);
    }

    setUpAboutButton();
    setUpNotificationButton();

    setSize (700, 240);
    startTimer (50);
    quilven::update::startCheck (updateAvailable, quilven::maker::updateRequest (JucePlugin_VersionString));
}

QuilvenAudioProcessorEditor::~QuilvenAudioProcessorEditor()
{
    // An answer nobody will read any more: a silent server must not keep the check waiting.
    quilven::update::cancelCheck (updateAvailable);

    for (auto* knob : knobs())
        knob->setLookAndFeel (nullptr);

    enableButton.setLookAndFeel (nullptr);
}

std::array<juce::Slider*, 5> QuilvenAudioProcessorEditor::knobs() noexcept
{
    return { &trimSlider, &amountSlider, &wideSlider, &bassSlider, &outSlider };
}

template <typename LookAndFeelType, typename... Arguments>
void QuilvenAudioProcessorEditor::attachNewLookAndFeel (juce::Component& component, Arguments&&... arguments)
{
    lookAndFeels.push_back (std::make_unique<LookAndFeelType> (std::forward<Arguments> (arguments)...));
    component.setLookAndFeel (lookAndFeels.back().get());
}

void QuilvenAudioProcessorEditor::bindKnob (juce::AudioParameterFloat& parameter)
{
    size_t index = 0;

    while (index < quilven::knobCount && parameter.paramID != quilven::knobRow (index).id)
        ++index;

    if (index == quilven::knobCount)
    {
        showParameterError (parameter.paramID);
        return;
    }

    auto& knob = *knobs()[index];
    knob.setName (parameter.name);
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.addListener (this);
    knob.setRange (0.0, 1.0, 0.001);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 100, 20);
    knob.setMouseDragSensitivity (200);
    // The default is a float (Wide's 0.3f); the knob returns to that very value.
    knob.setDoubleClickReturnValue (true, static_cast<double> (quilven::knobRow (index).defaultValue));
    knob.setSliderSnapsToMousePosition (false);
    attachNewLookAndFeel<CustomLookAndFeel_RotarySlider> (knob, knobPictures);
}

void QuilvenAudioProcessorEditor::bindEnableButton (juce::AudioParameterBool& parameter)
{
    if (parameter.paramID != quilven::powerSwitch.id)
    {
        showParameterError (parameter.paramID);
        return;
    }

    enableButton.setName (parameter.name);
    addAndMakeVisible (enableButton);
    enableButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    enableButton.addListener (this);
    attachNewLookAndFeel<CustomLookAndFeel_EnableBtn> (enableButton);
}

void QuilvenAudioProcessorEditor::setUpAboutButton()
{
    addAndMakeVisible (aboutButton);
    aboutButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    aboutButton.setToggleState (true, juce::dontSendNotification);
    aboutButton.addListener (this);
}

void QuilvenAudioProcessorEditor::setUpNotificationButton()
{
    addAndMakeVisible (notificationButton);
    attachNewLookAndFeel<CustomLookAndFeel_NoticationBtn> (notificationButton);
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.setToggleState (true, juce::dontSendNotification);
    notificationButton.addListener (this);
    notificationButton.setVisible (false);

    // The badge is drawn by its look-and-feel, which the button only calls while it has a valid
    // image; the image itself is never shown.
    const auto image = quilven::images::knobTop();
    const juce::Colour noOverlay (0x00000000);
    notificationButton.setImages (false, false, false,
                                  image, 1.0f, noOverlay,
                                  image, 1.0f, noOverlay,
                                  image, 1.0f, noOverlay,
                                  0.0f);
}

//==============================================================================
juce::AudioProcessorParameter* QuilvenAudioProcessorEditor::findParameterNamed (const juce::String& name) const
{
    const auto parameters = audioProcessor.getParameters();

    for (auto* parameter : parameters)
        if (parameter != nullptr && parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

juce::AudioParameterFloat* QuilvenAudioProcessorEditor::getParameterForSlider (juce::Slider* slider)
{
    return dynamic_cast<juce::AudioParameterFloat*> (findParameterNamed (slider->getName()));
}

void QuilvenAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->beginChangeGesture();
}

void QuilvenAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->endChangeGesture();
}

void QuilvenAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = getParameterForSlider (slider);
    const auto ownKnobs = knobs();

    if (parameter == nullptr || std::find (ownKnobs.begin(), ownKnobs.end(), slider) == ownKnobs.end())
        return;

    quilven::assign (*parameter, static_cast<float> (slider->getValue()));
}

void QuilvenAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &aboutButton || button == &notificationButton)
    {
        showAboutDialog();
        return;
    }

    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (findParameterNamed (button->getName()));

    if (parameter == nullptr || button != &enableButton)
        return;

    // The button has already flipped its state for this click.
    const bool on = button->getToggleState();
    parameter->beginChangeGesture();
    quilven::assign (*parameter, on);
    parameter->endChangeGesture();
}

void QuilvenAudioProcessorEditor::timerCallback()
{
    enableButton.setToggleState (audioProcessor.enableParam->get(), juce::dontSendNotification);

    const std::array<juce::AudioParameterFloat*, 5> parameters {
        audioProcessor.trimParam, audioProcessor.amountParam, audioProcessor.wideParam,
        audioProcessor.bassParam, audioProcessor.outParam
    };

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const float value = parameters[i]->get();
        knobs()[i]->setValue (static_cast<double> (value), juce::dontSendNotification);
        displayValues[i] = quilven::knobRow (i).display.shownValue (value);
    }

    notificationButton.setVisible (updateAvailable->load());
    repaint();
    deliverPendingRepaints();
}

void QuilvenAudioProcessorEditor::resized()
{
    enableButton.setBounds (23, 18, 34, 34);

    for (size_t i = 0; i < knobX.size(); ++i)
        knobs()[i]->setBounds (knobX[i], knobY, knobSize, knobSize);

    aboutButton.setBounds (471, 11, 213, 58);
    notificationButton.setBounds (670, 6, 24, 24);
}

//==============================================================================
void QuilvenAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (quilven::images::resamplingFor (g));

    const bool on = enableButton.getToggleState();
    backdrop.draw (g, getLocalBounds(), { quilven::images::deviceScaleOf (g), on, displayValues },
                   [this, on] (BackdropCanvas& canvas) { paintBackdrop (canvas, on); });

    // The glass over the displays ends left of the lamp, so the lamp may come after it.
    if (on)
    {
        g.setOpacity (static_cast<float> (audioProcessor.meterValue.load()));
        quilven::images::glueLamp (g).drawAt (g, 632, 68);
        g.setOpacity (1.0f);
    }
}

void QuilvenAudioProcessorEditor::paintBackdrop (BackdropCanvas& canvas, bool on)
{
    auto& g = canvas.graphics();
    g.setImageResamplingQuality (quilven::images::resamplingFor (g));
    canvas.draw (on ? quilven::images::backgroundOn (g) : quilven::images::backgroundOff (g), 0, 0);

    if (on)
    {
        for (size_t i = 0; i < displayTable.size(); ++i)
        {
            const auto& display = displayTable[i];
            setNumberDisplay (canvas, display.x, displayY, display.isInteger, display.digits,
                              displayValues[i], display.showsMinus);
        }
    }

    canvas.draw (quilven::images::displayOverlay (g), 11, 74);
}

void QuilvenAudioProcessorEditor::setNumberDisplay (BackdropCanvas& canvas, int x, int y, bool isInteger,
                                                    int digits, double value, bool showMinus)
{
    if (value <= blankDisplayValue)
        return;

    const auto strip = quilven::images::digitStrip (canvas.graphics());
    const auto key = juce::String (x) + "_" + juce::String (y) + "_" + juce::String (digits);
    const juce::Rectangle<int> pixels (0, 0, (digits + 1) * strip.image.getWidth(), strip.image.getHeight() / 10);

    // A display keeps its digits at the density of the screen it was last drawn on; moved to a
    // screen of another density it starts afresh, so that the first call there renders.
    if (displayImageCache[key].getBounds() != pixels)
    {
        displayImageCache.set (key, juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true));
        displayLastValues.set (key, neverRenderedValue);
    }

    // Copies of an image share its pixels, so rendering into this one updates the cache.
    const quilven::images::Picture display { displayImageCache[key], strip.density };

    // Written so that a NaN on either side counts as a change.
    if (! (displayLastValues[key] == value))
        renderDisplay (display, isInteger, digits, value, showMinus);

    displayLastValues.set (key, value);

    // Glyphs land only in the digit cells; the image's spare glyph width on the right stays
    // transparent, and blending it would cost as much as the digits themselves.
    const int cellsWidth = digits * (strip.getWidth() - glyphOverlap) + glyphOverlap;
    canvas.draw (display, x, y, { 0, 0, cellsWidth, display.getHeight() });
}

void QuilvenAudioProcessorEditor::renderDisplay (const quilven::images::Picture& display, bool isInteger,
                                                 int digits, double value, bool showMinus)
{
    auto image = display.image;
    image.clear (image.getBounds(), juce::Colour (0x00000000));

    // Glyphs are placed in editor pixels; the image's own density makes them land one to one.
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (display.density)));

    // Integers are truncated toward zero. Formatting the truncated magnitude with "%.0f" gives
    // the same digits as an int conversion would, and stays defined for NaN and huge values,
    // whose letters then simply draw nothing.
    const double magnitude = std::abs (value);
    char text[10] = {};

    if (isInteger)
        std::snprintf (text, static_cast<size_t> (digits + 1), "%.0f", std::trunc (magnitude));
    else
        std::snprintf (text, static_cast<size_t> (digits + 1), "%.1f", magnitude);

    if (value < 0.0 && showMinus)
        drawNum (g, 3, 0, '-');

    const int advance = quilven::images::digitStrip (g).getWidth() - glyphOverlap;
    const int length = static_cast<int> (std::strlen (text));
    int position = (digits - length) * advance;

    // The point sits in the gap between two digit cells and takes little room of its own.
    for (int i = 0; i < length; ++i)
    {
        if (text[i] == '.')
        {
            drawNum (g, position - 6, 0, '.');
            position += 4;
        }
        else
        {
            drawNum (g, position, 0, text[i]);
            position += advance;
        }
    }
}

void QuilvenAudioProcessorEditor::drawNum (juce::Graphics& g, int x, int y, char c)
{
    if (c == '.')
    {
        quilven::images::glyphPoint (g).drawAt (g, x, y);
    }
    else if (c == '-')
    {
        quilven::images::glyphMinus (g).drawAt (g, x, y);
    }
    else if (c >= '0' && c <= '9')
    {
        const auto strip = quilven::images::digitStrip (g);
        const int glyphHeight = strip.getHeight() / 10;
        strip.drawSection (g, x, y, { 0, (c - '0') * glyphHeight, strip.getWidth(), glyphHeight });
    }
}

//==============================================================================
void QuilvenAudioProcessorEditor::showAboutDialog()
{
    const bool japanese = quilven::prefersJapanese (quilven::preferredLanguages());
    const auto about = quilven::aboutText (japanese);

    if (updateAvailable->load())
        openUpdateDialog (japanese, about);
    else
        openAboutDialog (about);
}

namespace
{
/** Opens a dialog modally without blocking; `completed` runs with its result, and only while
    the editor that opened it still exists. */
template <typename Completion>
void openModal (juce::AlertWindow& alert, QuilvenAudioProcessorEditor& editor, Completion completed)
{
    juce::Component::SafePointer<QuilvenAudioProcessorEditor> safeEditor (&editor);
    alert.enterModalState (true, juce::ModalCallbackFunction::create ([safeEditor, completed] (int result)
    {
        if (auto* owner = safeEditor.getComponent())
            completed (*owner, result);
    }), false);
    alert.grabKeyboardFocus();
}

/** Takes a dismissed dialog out of the modal state and hides it; the editor keeps the window. */
void dismiss (std::unique_ptr<juce::AlertWindow>& alert, int result)
{
    if (alert != nullptr)
    {
        alert->exitModalState (result);
        alert->setVisible (false);
    }
}
} // namespace

void QuilvenAudioProcessorEditor::openAboutDialog (const quilven::AboutText& about)
{
    aboutAlert = std::make_unique<juce::AlertWindow> (about.title, about.message, juce::MessageBoxIconType::NoIcon, nullptr);
    aboutAlert->addButton ("  OK  ", 1);

    openModal (*aboutAlert, *this, [] (QuilvenAudioProcessorEditor& editor, int result)
    {
        dismiss (editor.aboutAlert, result);
    });
}

void QuilvenAudioProcessorEditor::openUpdateDialog (bool japanese, const quilven::AboutText& about)
{
    const auto text = quilven::updateText (japanese);
    updateAlert = std::make_unique<juce::AlertWindow> (text.title, text.message, juce::MessageBoxIconType::WarningIcon, nullptr);
    updateAlert->addButton (text.openButton, 1);
    updateAlert->addButton (text.laterButton, 2);

    openModal (*updateAlert, *this, [about] (QuilvenAudioProcessorEditor& editor, int result)
    {
        dismiss (editor.updateAlert, result);

        if (result == 1)
            quilven::maker::openSite();
        else
            editor.openAboutDialog (about);
    });
}
