// The audio path of the built bundle, driven through the raw VST3 interfaces as a host drives it,
// with every heap allocation and every mutex lock of this process counted. No process call may
// allocate (the engine's RMS window, which the first block after an activation or a change of
// rate may create, is created when the processor is prepared), and none may take a lock but the
// framework's callback lock and, for a parameter the host changes in that block, the framework's
// lock around that parameter's listeners.

#include "support/RawBundle.h"
#include "support/CountingHooks.h"
#include "processor/PluginProcessor.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

//==============================================================================
using namespace Steinberg;

namespace
{
const auto modulePath = quilven::test::moduleBinary().getFullPathName();
using quilven::test::Counts;
using quilven::test::Counting;

/** The same 31 * h + c hash the wrapper derives host parameter IDs with, top bit cleared. */
Vst::ParamID hostParameterId (const char* id)
{
    uint32 h = 0;

    for (const char* c = id; *c != 0; ++c)
        h = 31 * h + static_cast<uint32> (*c);

    return h & 0x7fffffff;
}

const Vst::ParamID bypassId = 0x62797073;

const char* const parameterIds[] = { "dbEnable", "dbTrim", "dbAmount", "dbWide", "dbBass", "dbOut" };

/** Host-side parameter changes with fixed storage, as a real-time host keeps them. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    class Queue final : public Vst::IParamValueQueue
    {
    public:
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return count; }

        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= count)
                return kResultFalse;

            offset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id = 0;
        int32 count = 0;
        std::array<std::pair<int32, Vst::ParamValue>, 8> points {};
    };

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Queue& add (Vst::ParamID id)
    {
        auto& queue = queues[(size_t) count++];
        queue.id = id;
        queue.count = 0;
        return queue;
    }

    std::array<Queue, 8> queues;
    int32 count = 0;
};

/** The plug-in's component and audio processor, created through the module's factory as a
    host creates them (the controller left unconnected), with the main buses switched on. */
struct Plugin
{
    Plugin()
    {
        if (raw.isComplete())
        {
            raw.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            raw.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        }
    }

    bool isLoaded() const { return raw.isComplete(); }

    quilven::test::Module module;
    quilven::test::RawPlugin raw { module, nullptr, quilven::test::RawPlugin::Connection::byTheHost };
    IPluginFactory* const factory = module.factory;
    Vst::IComponent* const component = raw.component;
    Vst::IAudioProcessor* const processor = raw.processor;
};

/** Blocks of audio and automation of every kind a session brings, from one random sequence. */
class Session
{
public:
    static constexpr int maxBlock = 512;

    explicit Session (Plugin& plugin) : processor (*plugin.processor), component (*plugin.component)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            inputPointers[(size_t) ch] = input[(size_t) ch].data();
            outputPointers[(size_t) ch] = output[(size_t) ch].data();
        }

        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputPointers.data();
        outputBus.channelBuffers32 = outputPointers.data();
    }

    /** What the input carries in a stretch of blocks. */
    enum class Material { loud, silence, subnormal, fullScale };

    tresult start (double rate)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
        sampleRate = rate;

        if (const auto result = processor.setupProcessing (setup); result != kResultOk)
            return result;

        if (const auto result = component.setActive (true); result != kResultOk)
            return result;

        return processor.setProcessing (true);
    }

    void stop()
    {
        processor.setProcessing (false);
        component.setActive (false);
    }

    /** Fills, automates and processes one block, counting only inside the process call. */
    tresult processBlock (Material material, bool automate, Counts& counts)
    {
        const int n = lastSize = blockSize (random);
        fill (material, n);
        changes.count = 0;

        if (bypassChange >= 0)
            single = { bypassId, (double) bypassChange };

        if (single.first != Vst::kNoParamId)
        {
            auto& queue = changes.add (single.first);
            queue.points[0] = { 0, single.second };
            queue.count = 1;
        }

        bypassChange = -1;
        single = { Vst::kNoParamId, 0.0 };

        if (automate)
            addAutomation (n);

        auto data = quilven::test::realtimeBlock (n, inputBus, outputBus);
        data.inputParameterChanges = &changes;

        Counting scope (counts);
        return processor.process (data);
    }

    /** The next block carries a change of the framework's bypass parameter. */
    void setBypass (bool on) { bypassChange = on ? 1 : 0; }

    /** The next block carries this one parameter change. */
    void setParameter (Vst::ParamID id, double value) { single = { id, value }; }

    /** Whether the last block carried a change of a parameter. */
    bool changed (Vst::ParamID id)
    {
        for (int32 i = 0; i < changes.count; ++i)
            if (changes.queues[(size_t) i].id == id)
                return true;

        return false;
    }

    int lastBlockSize() const { return lastSize; }

    bool outputIsFinite (int n) const
    {
        for (const auto& channel : output)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (channel[(size_t) i]))
                    return false;

        return true;
    }

private:
    void fill (Material material, int n)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int i = 0; i < n; ++i, ++frame)
        {
            const double t = frame / sampleRate;
            const float loud = (float) (1.4 * std::sin (2.0 * M_PI * 55.0 * t) + 0.3 * noise (random));

            for (auto& channel : input)
                channel[(size_t) i] = material == Material::loud        ? loud
                                    : material == Material::subnormal   ? std::numeric_limits<float>::denorm_min() * (float) (i % 97)
                                    : material == Material::fullScale   ? std::numeric_limits<float>::max()
                                                                        : 0.0f;
        }
    }

    void addAutomation (int n)
    {
        std::uniform_real_distribution<double> value (0.0, 1.0);

        for (int p = 0; p < 6; ++p)
        {
            if (value (random) < 0.5)
                continue;

            auto& queue = changes.add (hostParameterId (parameterIds[p]));
            queue.count = 1 + (int32) (value (random) * 7.0);

            for (int32 i = 0; i < queue.count; ++i)
                queue.points[(size_t) i] = { (int32) (n * i / queue.count), p == 0 ? (value (random) < 0.2 ? 0.0 : 1.0) : value (random) };
        }
    }

    Vst::IAudioProcessor& processor;
    Vst::IComponent& component;
    std::array<std::array<float, maxBlock>, 2> input {}, output {};
    std::array<float*, 2> inputPointers {}, outputPointers {};
    Vst::AudioBusBuffers inputBus, outputBus;
    ParameterChanges changes;
    std::mt19937 random { 11 };
    std::uniform_int_distribution<int> blockSize { 1, maxBlock };
    double sampleRate = 48000.0;
    long long frame = 0;
    int bypassChange = -1, lastSize = 0;
    std::pair<Vst::ParamID, double> single { Vst::kNoParamId, 0.0 };
};
} // namespace

TEST (Realtime, TheHooksSeeAllocationsAndLocksInsideTheBundle)
{
    Plugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << modulePath;

    // Creating a component happens wholly inside the bundle and allocates there.
    PClassInfo info;
    ASSERT_EQ (plugin.factory->getClassInfo (0, &info), kResultOk);
    Vst::IComponent* another = nullptr;
    Counts creation;
    {
        Counting scope (creation);
        plugin.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&another));
    }
    ASSERT_NE (another, nullptr);
    EXPECT_GE (creation.allocations, 1);
    another->release();

    // Every block takes the framework's callback lock inside the bundle.
    Session session (plugin);
    ASSERT_EQ (session.start (48000.0), kResultOk);
    Counts first;
    ASSERT_EQ (session.processBlock (Session::Material::loud, false, first), kResultTrue);
    EXPECT_GE (first.locks, 1);
    session.stop();
}

TEST (Realtime, ProcessNeitherAllocatesNorTakesOtherLocks)
{
    Plugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << modulePath;
    Session session (plugin);
    using Material = Session::Material;

    // The callback lock is the one lock of a plain block. A block that carries a change of one
    // parameter also takes that parameter's listener lock: the framework notifies the parameter's
    // listeners under it (AudioProcessorParameter::sendValueChangedMessageToListeners), also on
    // the audio thread. That lock is the framework's own, uncontended unless another thread
    // notifies the same parameter at that moment; it is allowed in blocks that change the
    // parameter and nowhere else.
    ASSERT_EQ (session.start (48000.0), kResultOk);
    Counts first, plain;
    session.processBlock (Material::loud, false, first);
    session.processBlock (Material::loud, false, plain);
    ASSERT_EQ (plain.distinctMutexes, 1);
    const void* callbackLock = plain.mutexes[0];

    std::vector<std::pair<Vst::ParamID, const void*>> listenerLocks;

    for (const Vst::ParamID id : { hostParameterId ("dbEnable"), hostParameterId ("dbTrim"), hostParameterId ("dbAmount"),
                                   hostParameterId ("dbWide"), hostParameterId ("dbBass"), hostParameterId ("dbOut"), bypassId })
    {
        Counts counts;
        session.setParameter (id, id == hostParameterId ("dbTrim") ? 0.25 : 0.75);
        session.processBlock (Material::loud, false, counts);
        ASSERT_EQ (counts.distinctMutexes, 2) << "parameter " << id;
        // The changes are delivered before the audio, under the callback lock, is processed.
        ASSERT_EQ (counts.mutexes[1], callbackLock);
        listenerLocks.emplace_back (id, counts.mutexes[0]);
    }

    const auto allowed = [&] (const void* mutex)
    {
        if (mutex == callbackLock)
            return true;

        for (const auto& [id, lock] : listenerLocks)
            if (lock == mutex && session.changed (id))
                return true;

        return false;
    };

    session.stop();

    struct Stretch { Material material; int blocks; bool automate; };
    const Stretch stretches[] = {
        { Material::loud, 300, true },
        { Material::silence, 2000, false },   // the envelopes' long release after loud material
        { Material::subnormal, 200, true },
        { Material::fullScale, 50, true },
        { Material::loud, 100, false },
    };
    const double rates[] = { 48000.0, 44100.0, 96000.0, 22050.0, 48000.0 };
    long blocks = 0;

    for (const double rate : rates)
    {
        ASSERT_EQ (session.start (rate), kResultOk) << rate;
        bool bypass = false;

        for (const auto& stretch : stretches)
            for (int b = 0; b < stretch.blocks; ++b, ++blocks)
            {
                if (b % 37 == 36)
                    session.setBypass (bypass = ! bypass);

                Counts counts;
                ASSERT_EQ (session.processBlock (stretch.material, stretch.automate, counts), kResultTrue);
                ASSERT_TRUE (session.outputIsFinite (session.lastBlockSize())) << "rate " << rate << ", block " << b;

                // The engine's RMS window is created when the processor is prepared, so even
                // the first block after an activation allocates nothing.
                ASSERT_EQ (counts.allocations, 0) << "rate " << rate << ", block " << b << " of a stretch";

                for (int i = 0; i < counts.distinctMutexes; ++i)
                    ASSERT_TRUE (allowed (counts.mutexes[(size_t) i])) << "rate " << rate << ", block " << b;
            }

        session.stop();
    }

    EXPECT_GT (blocks, 10000);
}

TEST (Realtime, DoubleHostsAreRefusedAndTheProcessorsDoublePathNeitherAllocatesNorLocks)
{
    Plugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << modulePath;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample64, 512, 48000.0 };
    EXPECT_NE (plugin.processor->setupProcessing (setup), kResultOk) << "the plug-in declares single precision only";

    QuilvenAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<double> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 3000; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, b < 500 ? 1.3 * std::sin (0.01 * (b * 512 + i)) : 0.0);

        processor.amountParam->setValueNotifyingHost ((float) (b % 100) / 100.0f);
        Counts counts;
        {
            Counting scope (counts);
            processor.processBlock (buffer, midi);
        }

        ASSERT_EQ (counts.allocations, 0) << "block " << b;
        ASSERT_EQ (counts.locks, 0) << "block " << b;
    }
}
