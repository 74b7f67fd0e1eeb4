// What the editor is made of right after it opens.

#include "EditorHarness.h"

#include "editor/CustomLookAndFeel.h"

#include <set>

using namespace quilven::test;

namespace
{
TEST (EditorConstruction, ControlsSitWhereThePicturesExpectThemAndStartAsTheyShould)
{
    OpenEditor<> open;
    auto& e = *open.editor;

    // The editor is fixed at 700 by 240 and refreshes from a 50 ms timer.
    EXPECT_EQ (e.getWidth(), 700);
    EXPECT_EQ (e.getHeight(), 240);
    EXPECT_FALSE (e.isResizable());
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 50);

    // Listed in the order the editor adds them, which is also their index among its children, so
    // later entries sit in front.
    const struct
    {
        juce::Component* child;
        const char* name;
        juce::Rectangle<int> bounds;
        bool visible;
    } children[] = {
        // In the order added, later ones in front.
        { &e.enableButton, "Enable", { 23, 18, 34, 34 }, true },
        { &e.trimSlider, "Trim", { 39, 154, 64, 64 }, true },
        { &e.amountSlider, "Amount", { 156, 154, 64, 64 }, true },
        { &e.wideSlider, "Wide", { 274, 154, 64, 64 }, true },
        { &e.bassSlider, "Bass", { 392, 154, 64, 64 }, true },
        { &e.outSlider, "Out", { 509, 154, 64, 64 }, true },
        { &e.aboutButton, "", { 471, 11, 213, 58 }, true },
        { &e.notificationButton, "", { 670, 6, 24, 24 }, false },
    };

    // Exactly eight children, so an extra control added anywhere fails here.
    ASSERT_EQ (e.getNumChildComponents(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& c = children[i];
        EXPECT_EQ (e.getChildComponent (i), c.child) << i;
        EXPECT_EQ (c.child->getName(), juce::String (c.name)) << i;
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.name;
        EXPECT_EQ (c.child->isVisible(), c.visible) << i;
    }

    EXPECT_TRUE (e.enableButton.getToggleState());
    EXPECT_EQ (e.enableButton.getButtonText(), juce::String());

    // The badge corner of the logo area belongs to the badge only while it is shown.
    EXPECT_EQ (e.getComponentAt (675, 20), &e.aboutButton);
    // The badge (670..694, 6..30) lies inside the logo button (471..684, 11..69) and sits in front
    // of it, yet a hidden component takes no clicks, so the point (675, 20) goes to the logo until
    // the badge is shown.
    e.notificationButton.setVisible (true);
    EXPECT_EQ (e.getComponentAt (675, 20), &e.notificationButton);
}

TEST (EditorConstruction, KnobsShareTheirRangeAndDragFeelAndEachReturnsToItsOwnValue)
{
    OpenEditor<> open;
    auto& e = *open.editor;

    // 0.30000001192092896 is 0.3f widened to double, the float the wide parameter holds.
    const struct
    {
        juce::Slider* knob;
        double doubleClickValue;
    } knobs[] = {
        { &e.trimSlider, 1.0 },
        { &e.amountSlider, 0.5 },
        { &e.wideSlider, 0.30000001192092896 },
        { &e.bassSlider, 0.0 },
        { &e.outSlider, 0.5 },
    };

    for (const auto& k : knobs)
    {
        const auto& knob = *k.knob;
        SCOPED_TRACE (knob.getName());
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_EQ (knob.getMaximum(), 1.0);
        EXPECT_EQ (knob.getInterval(), 0.001);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // 200 pixels of drag cover the whole 0-to-1 range; the drag arithmetic in the binding
        // tests rests on it.
        EXPECT_EQ (knob.getMouseDragSensitivity(), 200);
        EXPECT_FALSE (knob.getSliderSnapsToMousePosition());
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_EQ (knob.getDoubleClickReturnValue(), k.doubleClickValue);
        // Until the first tick has read the parameters.
        EXPECT_EQ (knob.getValue(), 0.0);
    }
}

TEST (EditorConstruction, EveryControlHasItsOwnLookAndFeelObject)
{
    OpenEditor<> open;
    auto& e = *open.editor;
    // Distinct pointers are counted: five knobs with five different objects give a set of five,
    // while two knobs sharing one would give four.
    std::set<juce::LookAndFeel*> seen;

    for (auto* knob : { &e.trimSlider, &e.amountSlider, &e.wideSlider, &e.bassSlider, &e.outSlider })
    {
        EXPECT_NE (dynamic_cast<CustomLookAndFeel_RotarySlider*> (&knob->getLookAndFeel()), nullptr);
        seen.insert (&knob->getLookAndFeel());
    }

    EXPECT_EQ (seen.size(), 5u) << "a knob shares its look-and-feel";
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_EnableBtn*> (&e.enableButton.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_NoticationBtn*> (&e.notificationButton.getLookAndFeel()), nullptr);
    // The logo button keeps the default look-and-feel.
    EXPECT_EQ (&e.aboutButton.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

//==============================================================================
/** The real parameters plus one the editor has no control for. */
struct WithFloatFoo : QuilvenAudioProcessor
{
    // The stray parameter's ID is what the error alert must name.
    static constexpr const char* strayID = "dbFoo";
    WithFloatFoo() { addParameter (new juce::AudioParameterFloat (juce::ParameterID { strayID, 1 }, "Foo", 0.0f, 1.0f, 0.5f)); }
};

struct WithBoolBar : QuilvenAudioProcessor
{
    static constexpr const char* strayID = "dbBar";
    WithBoolBar() { addParameter (new juce::AudioParameterBool (juce::ParameterID { strayID, 1 }, "Bar", false)); }
};

std::vector<juce::AlertWindow*> openAlerts()
{
    // Walks every top-level window and keeps those that are alert windows, in the desktop's order.
    std::vector<juce::AlertWindow*> alerts;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            alerts.push_back (alert);

    return alerts;
}

// Typed test: the same body runs once for a stray float parameter and once for a stray bool one.
template <typename Processor>
class StrayParameter : public ::testing::Test
{
};

using StrayParameterKinds = ::testing::Types<WithFloatFoo, WithBoolBar>;
TYPED_TEST_SUITE (StrayParameter, StrayParameterKinds);

TYPED_TEST (StrayParameter, IsReportedOnceAndTheRestOfTheEditorStillWorks)
{
    OpenEditor<TypeParam> open;
    dispatchPendingMessages();

    const auto alerts = openAlerts();
    // Exactly one alert, so the stray parameter is reported once and none of the known parameters
    // is reported.
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0]->getName(), "ParamError");
    EXPECT_EQ (alerts[0]->getDescription(), juce::String ("ParamError. paramID : ") + TypeParam::strayID);
    EXPECT_EQ (alerts[0]->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alerts[0]->getNumButtons(), 1);

    // Closing with result 0 and then dispatching messages must leave no alert behind.
    alerts[0]->exitModalState (0);
    dispatchPendingMessages();
    ASSERT_TRUE (openAlerts().empty());

    auto& e = *open.editor;
    EXPECT_EQ (e.getNumChildComponents(), 8);

    Mouse mouse (e);
    // The bass knob reads 0 before any tick, and 40 pixels up add 40 / 200 = 0.2; the click
    // switches the enable toggle, which starts on, to off.
    mouse.drag (centreOf (e.bassSlider), centreOf (e.bassSlider) + juce::Point<float> (0.0f, -40.0f), 4);
    mouse.click (centreOf (e.enableButton));
    EXPECT_FLOAT_EQ (open.processor.bassParam->get(), 0.2f);
    EXPECT_FALSE (open.processor.enableParam->get());
}
} // namespace
