// Every thread a host uses, at once: the audio thread processing blocks, automation from another
// thread, state saved and restored, and the editor opening and closing on the message thread.
// Run normally and under ThreadSanitizer (scripts/test.sh), which reports any data race.

#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** Threads that repeat their work until the scope ends. */
class Busy
{
public:
    ~Busy() { stop(); }

    void add (std::function<void()> work)
    {
        threads.emplace_back ([this, work = std::move (work)] {
            while (! stopping.load())
                work();
        });
    }

    void stop()
    {
        stopping = true;

        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};

/** Audio with loud, quiet and silent stretches, different in each block. */
void fill (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    const float level = random.nextInt (3) == 0 ? 0.0f : random.nextFloat() * 2.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

/** Runs the host's audio thread and automation on a processor while the message thread saves and
    restores its state and opens and closes its editor; returns whether all audio stayed finite. */
bool runHostThreads (juce::AudioProcessor& processor, const juce::Array<juce::AudioProcessorParameter*>& automated)
{
    std::atomic<bool> finite { true };
    Busy busy;

    busy.add ([&, buffer = juce::AudioBuffer<float> (2, block), random = juce::Random (1)]() mutable {
        juce::MidiBuffer midi;
        fill (buffer, random);
        processor.processBlock (buffer, midi);

        if (! isFinite (buffer))
            finite = false;
    });

    busy.add ([&, random = juce::Random (2)]() mutable {
        for (auto* parameter : automated)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
        }
    });

    juce::MemoryBlock state;

    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        for (int i = 0; i < 10; ++i)
        {
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            quilven::test::pumpMessages (10); // the editor's timer runs, its displays repaint
        }

        editor.reset();
        quilven::test::dispatchPendingMessages();
    }

    busy.stop();
    return finite;
}

void expectParametersInRange (const juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        EXPECT_GE (parameter->getValue(), 0.0f) << parameter->getName (32);
        EXPECT_LE (parameter->getValue(), 1.0f) << parameter->getName (32);
    }
}
} // namespace

TEST (Concurrency, ProcessorUnderAudioAutomationStateAndEditor)
{
    QuilvenAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, block); // as the host's wrapper does first
    processor.prepareToPlay (rate, block);

    EXPECT_TRUE (runHostThreads (processor, processor.getParameters()));
    expectParametersInRange (processor);
    EXPECT_GE (processor.meterValue.load(), 0.0);
    EXPECT_LE (processor.meterValue.load(), 1.0);
}

TEST (Concurrency, BundleUnderAudioAutomationStateAndEditor)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QUILVEN_BUNDLE_PATH);
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (rate, block);

    EXPECT_TRUE (runHostThreads (*plugin, plugin->getParameters()));
    expectParametersInRange (*plugin);
    plugin->releaseResources();
}
