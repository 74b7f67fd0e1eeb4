#include "processor/PluginProcessor.h"

#include "dsp/BandSplit.h"
#include "dsp/Envelope.h"
#include "processor/ParameterAssign.h"
#include "processor/ParameterTable.h"
#include "processor/StateReader.h"

#include <algorithm>
#include <cmath>

static_assert (std::atomic<double>::is_always_lock_free, "the meter must never tear or lock");

namespace
{
const char* const stateTag = "MYPLUGINSETTINGS";
constexpr double ln001 = -4.605170185988091;
constexpr double meterFallMs = 40.0;

using quilven::valueStep;

/** The framework's snapping to the value step and clamping to the range, except that a NaN, which
    the framework's clamp lets through and which would poison the engine's filters, counts as
    the range's start, as text without a number does. */
float snapToStep (float start, float end, float v)
{
    if (std::isnan (v))
        return start;

    return std::clamp (start + valueStep * std::floor ((v - start) / valueStep + 0.5f), start, end);
}

/** Builds a knob's parameter, whose host text keeps two decimals (fixed by the 0.01 step it is
    constructed with) while its values snap to the value step. */
juce::AudioParameterFloat* makeFloatParameter (const quilven::ParameterRow& row)
{
    auto* parameter = new juce::AudioParameterFloat (juce::ParameterID { row.id, 0 }, row.name, 0.0f, 1.0f, row.defaultValue);
    using Range = juce::NormalisableRange<float>;
    parameter->range = Range (0.0f, 1.0f, Range::ValueRemapFunction(), Range::ValueRemapFunction(), snapToStep);
    parameter->range.interval = valueStep; // the step count the parameter reports
    return parameter;
}
} // namespace

QuilvenAudioProcessor::QuilvenAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      dsp (std::make_unique<CDSP>())
{
    const auto& power = quilven::powerSwitch;
    enableParam = new juce::AudioParameterBool (juce::ParameterID { power.id, 0 }, power.name, power.defaultValue >= 0.5f);
    addParameter (enableParam);

    const std::array<juce::AudioParameterFloat**, quilven::knobCount> knobMembers { &trimParam, &amountParam, &wideParam,
                                                                                  &bassParam, &outParam };

    for (size_t i = 0; i < quilven::knobCount; ++i)
    {
        *knobMembers[i] = makeFloatParameter (quilven::knobRow (i));
        addParameter (*knobMembers[i]);
    }
}

QuilvenAudioProcessor::~QuilvenAudioProcessor()
{
    dsp.reset();
}

const juce::String QuilvenAudioProcessor::getName() const { return JucePlugin_Name; }

double QuilvenAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool QuilvenAudioProcessor::acceptsMidi() const { return false; }
bool QuilvenAudioProcessor::producesMidi() const { return false; }
bool QuilvenAudioProcessor::isMidiEffect() const { return false; }

bool QuilvenAudioProcessor::hasEditor() const { return true; }

int QuilvenAudioProcessor::getNumPrograms() { return 1; }
int QuilvenAudioProcessor::getCurrentProgram() { return 0; }
void QuilvenAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts reject a published program without a name, so the one program has one.
const juce::String QuilvenAudioProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}

void QuilvenAudioProcessor::changeProgramName (int, const juce::String&) {}

bool QuilvenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void QuilvenAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A rate the engine cannot run at is refused: the engine, the meter and the block copy stay
    // prepared for the last usable one.
    if (! CDSP::isUsableSampleRate (sampleRate))
        return;

    dsp->prepare (sampleRate);
    meterRelease = std::exp (ln001 / (sampleRate * meterFallMs * 0.001));
    doubleBuffer.setSize (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                          samplesPerBlock, false, false, true);
}

void QuilvenAudioProcessor::releaseResources() {}

void QuilvenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    doubleBuffer.makeCopyOf (buffer, true);
    processBlock (doubleBuffer, midi);
    buffer.makeCopyOf (doubleBuffer, true);
}

void QuilvenAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), numChannels);

    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    const bool mono = numInputs < 2 || getTotalNumOutputChannels() < 2;
    const int rightChannel = mono ? 0 : 1;

    const double sampleRate = getSampleRate();

    // Off, or at a rate the engine cannot run at: the audio passes through untouched.
    if (! enableParam->get() || ! CDSP::isUsableSampleRate (sampleRate))
        return;

    quilven::dsp::setBandSplit (*dsp, sampleRate);

    if (numChannels <= rightChannel)
        return;

    double* left = buffer.getWritePointer (0);
    double* right = buffer.getWritePointer (rightChannel);

    // The controls are read once for the block: a host's automation reaches the parameters
    // before the block starts, and the engine works through a block faster than frame by frame.
    dsp->process (left, right, numSamples, sampleRate,
                  { trimParam->get(), amountParam->get(), wideParam->get(), bassParam->get(), outParam->get() }, mono);

    updateMeter (numSamples);
}

void QuilvenAudioProcessor::updateMeter (int numSamples)
{
    // An empty block has no reduction to report.
    if (numSamples > 0)
    {
        // Below 0 only when no band produced a reduction at all (every one of them NaN).
        const double target = std::clamp ((dsp->maxReduction - 1.0) * 5.0, 0.0, 1.0);
        const double current = meterValue.load (std::memory_order_relaxed);

        // The fall covers the block's length, so the lamp dims in 40 ms whatever the block size;
        // like the engine's envelopes it ends at 0 rather than in the subnormal range.
        const double fallen = quilven::dsp::flushSubnormal (target + (current - target) * std::pow (meterRelease, numSamples));
        meterValue.store (target > current ? target : fallen, std::memory_order_relaxed);
    }

    dsp->maxReduction = 0.0;
}

//==============================================================================
void QuilvenAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);
    xml.setAttribute (enableParam->paramID, enableParam->get() ? 1 : 0);

    for (auto* parameter : { trimParam, amountParam, wideParam, bassParam, outParam })
        xml.setAttribute (parameter->paramID, static_cast<double> (parameter->get()));

    copyXmlToBinary (xml, destData);
}

void QuilvenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Read by our own strict reader: the framework's XML parser is not safe on damaged data.
    std::vector<std::string_view> names;

    for (const auto& row : quilven::parameterTable)
        names.push_back (row.id);

    const auto saved = quilven::readSavedElement (data, (size_t) juce::jmax (0, sizeInBytes), names);

    if (! saved || ! juce::String::fromUTF8 (saved->tagName.data(), (int) saved->tagName.size()).equalsIgnoreCase (stateTag))
        return;

    if (const auto& enable = saved->values[0])
        quilven::assign (*enableParam, quilven::readStateNumber (*enable) != 0.0);

    size_t index = 1;

    for (auto* parameter : { trimParam, amountParam, wideParam, bassParam, outParam })
        if (const auto& value = saved->values[index++])
            quilven::assign (*parameter, static_cast<float> (quilven::readStateNumber (*value)));
}
