// Knobs and the power toggle against the parameters, in both directions.

#include "EditorHarness.h"

#include <functional>

using namespace quilven::test;

namespace
{
using Events = std::vector<std::string>;

class EditorBinding : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so open must stay declared before editor,
    // processor and mouse, or *open.editor would be read before the editor exists.
    EditorBinding() : mouse (*open.editor) {}

    /** Puts a parameter at a value as the host would and lets the editor catch up. */
    void startFrom (juce::AudioProcessorParameter& parameter, float value)
    {
        automate (parameter, value);
        // Without this tick the editor would still show the previous value, so a later click or
        // drag would start from a stale knob or toggle.
        open.tick();
    }

    // The editor and processor references and the mouse all point into open, so they are valid
    // only while the fixture lives.
    OpenEditor<> open;
    QuilvenAudioProcessorEditor& editor = *open.editor;
    QuilvenAudioProcessor& processor = open.processor;
    Mouse mouse;
};

/** Gestures must pair up, and all value changes must happen inside exactly one of them. */
void expectOneGestureHoldingEveryChange (const Events& events, const std::string& name)
{
    // open counts gestures begun and not yet ended; gesturesWithChanges counts ended gestures that
    // held at least one value event.
    int open = 0, gesturesWithChanges = 0;
    bool changedInThisGesture = false;

    for (const auto& event : events)
    {
        // Events read "begin Name", "end Name" or "Name=value"; anything else, including another
        // parameter's events, fails at the prefix check below.
        if (event == "begin " + name)
        {
            ++open;
            changedInThisGesture = false;
        }
        else if (event == "end " + name)
        {
            --open;
            gesturesWithChanges += changedInThisGesture ? 1 : 0;
            changedInThisGesture = false;
        }
        else
        {
            ASSERT_EQ (event.rfind (name + "=", 0), 0u) << "unexpected " << event;
            ASSERT_GT (open, 0) << event << " outside a gesture";
            changedInThisGesture = true;
        }

        // An end without its begin drives open below zero and stops the check at once.
        ASSERT_GE (open, 0);
    }

    EXPECT_EQ (open, 0) << "a gesture was left open";
    // Gestures without changes may appear besides the one that has them: begin, Amount=0.3, end,
    // begin, end passes, while begin, end alone gives zero and fails.
    EXPECT_EQ (gesturesWithChanges, 1);
}

TEST_F (EditorBinding, ADragIsOneGestureOfValueChanges)
{
    startFrom (*processor.amountParam, 0.2f);
    HostRecorder host (processor);

    const auto from = centreOf (editor.amountSlider);
    // Knobs take 200 pixels for their full range (see the construction tests) and this drag counts
    // 40 right plus 40 up, so 80 / 200 = 0.4 is added to 0.2, giving 0.6.
    mouse.drag (from, from + juce::Point<float> (40.0f, -40.0f), 8);

    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front(), "begin Amount");
    EXPECT_EQ (host.events.back(), "end Amount");
    // The last value sent before the end is the final one, written with three decimals.
    EXPECT_EQ (host.events[host.events.size() - 2], "Amount=0.600");
    expectOneGestureHoldingEveryChange (host.events, "Amount");
    EXPECT_FLOAT_EQ (processor.amountParam->get(), 0.6f);
}

TEST_F (EditorBinding, DoubleClickAltClickAndWheelStepEachChangeTheValueInOneGesture)
{
    // Double-click and alt-click put each knob at its double-click value from the construction
    // tests (out 0.5, wide 0.3, trim 1.0); one wheel step from 0.2 is expected to end at 0.215.
    const struct
    {
        const char* action;
        juce::Slider* knob;
        juce::AudioParameterFloat* parameter;
        std::function<void (juce::Point<float>)> act;
        float expected;
    } cases[] = {
        { "double-click", &editor.outSlider, processor.outParam, [&] (auto p) { mouse.doubleClick (p); }, 0.5f },
        { "double-click", &editor.wideSlider, processor.wideParam, [&] (auto p) { mouse.doubleClick (p); }, 0.3f },
        { "alt-click", &editor.trimSlider, processor.trimParam, [&] (auto p) { mouse.click (p, juce::ModifierKeys::altModifier); }, 1.0f },
        { "wheel step", &editor.bassSlider, processor.bassParam, [&] (auto p) { mouse.wheel (p, 0.1f); }, 0.215f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        startFrom (*c.parameter, 0.2f);
        // Created after startFrom, so the recorded events are only those the action sends.
        HostRecorder host (processor);

        c.act (centreOf (*c.knob));

        // The full name, up to 100 characters, is what the events carry.
        expectOneGestureHoldingEveryChange (host.events, c.parameter->getName (100).toStdString());
        EXPECT_FLOAT_EQ (c.parameter->get(), c.expected);
    }
}

TEST_F (EditorBinding, AKnobLandingWithinFloatToleranceOfTheParameterSendsNoChange)
{
    // A 20-pixel drag from 0.6 adds 20 / 200 = 0.1, so the knob lands on 0.7.
    startFrom (*processor.amountParam, 0.6f);

    // The host moved the parameter after the last tick. Its range snaps 0.7 to the float just
    // above 0.7f, while the knob snaps to the double 0.7; the two differ by one float step.
    automate (*processor.amountParam, 0.7f);
    // If the parameter held 0.7f exactly, the knob would match it trivially and the case would
    // prove nothing.
    ASSERT_NE (processor.amountParam->get(), 0.7f);

    HostRecorder host (processor);
    const auto from = centreOf (editor.amountSlider);
    mouse.drag (from, from + juce::Point<float> (20.0f, 0.0f), 1);

    EXPECT_NEAR (editor.amountSlider.getValue(), 0.7, 1e-12);
    // The gesture still begins and ends, but carries no value.
    EXPECT_EQ (host.events, (Events { "begin Amount", "end Amount" }));
}

TEST_F (EditorBinding, ThePowerToggleSendsItsStateInsideOneGestureOnlyWhenItDiffers)
{
    const struct
    {
        const char* situation;
        float parameterBefore;
        bool tickBefore;
        Events expected;
        bool parameterAfter;
    } cases[] = {
        { "toggle in step with the parameter", 1.0f, true, { "begin Enable", "Enable=0.000", "end Enable" }, false },
        { "toggle in step, switching on", 0.0f, true, { "begin Enable", "Enable=1.000", "end Enable" }, true },
        // The host switched off since the last tick, so the click finds nothing to change.
        { "parameter already where the click takes it", 0.0f, false, { "begin Enable", "end Enable" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);
        // The parameter first goes to the opposite value with a tick, then to parameterBefore, so
        // whether the editor sees the last move depends only on tickBefore.
        startFrom (*processor.enableParam, 1.0f - c.parameterBefore);
        automate (*processor.enableParam, c.parameterBefore);

        if (c.tickBefore)
            open.tick();

        HostRecorder host (processor);
        mouse.click (centreOf (editor.enableButton));

        EXPECT_EQ (host.events, c.expected);
        EXPECT_EQ (processor.enableParam->get(), c.parameterAfter);
        // After the click the toggle and the parameter agree in every case, including the one that
        // sent no value.
        EXPECT_EQ (editor.enableButton.getToggleState(), c.parameterAfter);
    }
}

TEST_F (EditorBinding, AutomationReachesKnobsToggleAndDisplaysAtTheNextTickWithoutEcho)
{
    const struct
    {
        // The expected displays fit trim shown as -12 + 12·v, out as -6 + 12·v, and amount, wide
        // and bass as 100·v; enable at 0.5 counts as on and 0.49 as off.
        float trim, amount, wide, bass, out, enable;
        std::array<double, 5> shown;
        bool on;
    } cases[] = {
        // The displays compute in single precision: 0.3f times 100 is the float just above 30.
        { 0.25f, 0.5f, 0.3f, 0.0f, 0.5f, 0.5f, { -9.0, 50.0, 30.000001907348633, 0.0, 0.0 }, true },
        { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.49f, { 0.0, 100.0, 100.0, 100.0, 6.0 }, false },
        { 0.0f, 0.0f, 0.0f, 0.001f, 0.0f, 1.0f, { -12.0, 0.0, 0.0, 0.10000000149011612, -6.0 }, true },
    };

    for (const auto& c : cases)
    {
        HostRecorder host (processor);
        automate (*processor.trimParam, c.trim);
        automate (*processor.amountParam, c.amount);
        automate (*processor.wideParam, c.wide);
        automate (*processor.bassParam, c.bass);
        automate (*processor.outParam, c.out);
        automate (*processor.enableParam, c.enable);

        open.tick();

        const std::array<juce::Slider*, 5> knobs { &editor.trimSlider, &editor.amountSlider, &editor.wideSlider,
                                                   &editor.bassSlider, &editor.outSlider };
        const std::array<float, 5> values { c.trim, c.amount, c.wide, c.bass, c.out };

        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_NEAR (knobs[i]->getValue(), values[i], 1e-6) << knobs[i]->getName();
            EXPECT_EQ (editor.displayValues[i], c.shown[i]) << knobs[i]->getName();
        }

        EXPECT_EQ (editor.enableButton.getToggleState(), c.on);
        // Moving knobs and toggle to follow the parameters must send nothing back to the host.
        EXPECT_TRUE (host.events.empty()) << host.events.front();
    }
}

TEST_F (EditorBinding, TheBadgeAppearsAtTheTickAfterANewerVersionIsKnown)
{
    open.tick();
    EXPECT_FALSE (editor.notificationButton.isVisible());

    *editor.updateAvailable = true;
    // Setting the flag alone changes nothing on screen; the badge follows it only when a tick
    // runs, and stays on later ticks.
    EXPECT_FALSE (editor.notificationButton.isVisible());
    open.tick();
    EXPECT_TRUE (editor.notificationButton.isVisible());
    open.tick();
    EXPECT_TRUE (editor.notificationButton.isVisible());
}
} // namespace
