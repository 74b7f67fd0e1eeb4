/*
 * Checks the processor's fixed face to the host: six parameters with their IDs, names, defaults,
 * step and text form, the bus layouts it accepts, its answers to host queries, and its single
 * program. Each test builds its own processor and checks values right after construction or after
 * setting a parameter through the host call setValueNotifyingHost.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Builds a layout with one input bus and one output bus.
juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (Parameters, SixParametersInOrderWithTheirDefaults)
{
    QuilvenAudioProcessor p;
    const auto& params = p.getParameters();
    // The order is fixed: the state attribute order and the index lookups in StateTests both
    // depend on it.
    ASSERT_EQ (params.size(), 6);

    struct Expected { const char* id; const char* name; float value; };
    const Expected expected[] = {
        { "dbEnable", "Enable", 1.0f }, { "dbTrim", "Trim", 1.0f }, { "dbAmount", "Amount", 0.5f },
        { "dbWide", "Wide", 0.3f },     { "dbBass", "Bass", 0.0f }, { "dbOut", "Out", 0.5f },
    };

    for (int i = 0; i < 6; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected[i].id);
        EXPECT_EQ (withId->getName (100), expected[i].name);
        // Value and default are both checked, so a new processor starts at its defaults.
        EXPECT_EQ (withId->getValue(), expected[i].value) << expected[i].id;
        EXPECT_EQ (withId->getDefaultValue(), expected[i].value) << expected[i].id;
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_EQ (withId->getLabel(), "");
    }

    EXPECT_EQ (params[0], p.enableParam);
    EXPECT_EQ (params[1], p.trimParam);
    EXPECT_EQ (params[5], p.outParam);
    // Wide stores the float nearest 0.3, so widened to double it reads 0.30000001192092896 and not
    // exactly 0.3.
    EXPECT_EQ (static_cast<double> (p.wideParam->get()), 0.30000001192092896);
}

TEST (Parameters, ValuesSnapToTheStepAndClampWhileTextKeepsTwoDecimals)
{
    QuilvenAudioProcessor p;
    struct Case { float normalised, stored; const char* text; };
    // Values snap to a step of 0.001 and clamp to 0 to 1, with NaN giving 0; for example 0.12345
    // stores 0.123, shown as 0.12, and 0.9996 rounds up to 1.00.
    const Case cases[] = {
        { 0.12345f, 0.123f, "0.12" },
        { 1.2f, 1.0f, "1.00" },
        { -0.5f, 0.0f, "0.00" },
        { 0.9996f, 1.0f, "1.00" },
        { 0.5004f, 0.5f, "0.50" },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, "0.00" },
    };

    for (const auto& c : cases)
    {
        p.trimParam->setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (p.trimParam->get(), c.stored) << c.normalised;
        EXPECT_EQ (p.trimParam->getCurrentValueAsText(), c.text) << c.normalised;
    }

    // Cast to the base class so the test calls the host-facing text conversion.
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (p.trimParam)->getValueForText ("0.25"), 0.25f);
    // Enable reads as On or Off, not as a number.
    EXPECT_EQ (p.enableParam->getCurrentValueAsText(), "On");
    p.enableParam->setValueNotifyingHost (0.0f);
    EXPECT_EQ (p.enableParam->getCurrentValueAsText(), "Off");
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    QuilvenAudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    // Only mono to mono and stereo to stereo pass; mixed widths, multichannel sets and disabled
    // buses are all refused.
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A new processor defaults to stereo in and stereo out.
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Processor, AnswersTheHostsQuestions)
{
    QuilvenAudioProcessor p;
    EXPECT_EQ (p.getName(), "Quilven");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (Processor, HasOneNamedProgramAndIgnoresProgramCalls)
{
    QuilvenAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (5), "");

    p.trimParam->setValueNotifyingHost (0.25f);
    // Program calls change nothing: the program index and name stay the same, and the parameter
    // set before them keeps its value.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_FLOAT_EQ (p.trimParam->get(), 0.25f);
}
