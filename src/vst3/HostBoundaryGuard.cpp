// The guard in front of the framework's VST3 component and edit controller.
//
// The framework's wrapper trusts what hosts hand it. A saved state is unwrapped from its
// VST2-compatible envelope and the wrapper's private trailer by reading the sizes and offsets
// stored in it, unchecked; a block longer than the prepared maximum overruns the wrapper's
// scratch buffers; a negative sample count becomes a huge copy length; a NaN normalised value
// is stored and reported back. The guard forwards every call and intercepts only those whose
// arguments it has to check, so that the framework never sees what it cannot handle. A state
// the framework could not read safely is refused as damaged data: nothing changes.

#include "vst3/HostBoundaryGuard.h"

#include "host/HostRules.h"
#include "processor/StateReader.h"
#include "vst3/ControllerLifetime.h"
#include "vst3/HostValues.h"
#include "vst3/RefCounted.h"
#include "vst3/StateEnvelope.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using quilven::vst3::RefCounted;
using quilven::vst3::acceptedValue;
using quilven::vst3::ChangesView;
using quilven::vst3::ControllerLifetime;
using quilven::vst3::Piece;

//==============================================================================
// Saved state.

/** Everything in the host's stream from its start, or nothing when it cannot be rewound (the
    framework refuses such a stream too) or holds more than any state can. The stream may give
    any number of bytes per read, down to one: each read lands in a fixed buffer and only what
    it gave is kept, so the time is linear in the state's size whatever the stream does. */
std::optional<std::vector<unsigned char>> readWholeStream (IBStream& stream)
{
    if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return std::nullopt;

    std::vector<unsigned char> bytes;
    std::vector<unsigned char> buffer (1 << 16);

    for (;;)
    {
        int32 read = 0;
        const auto result = stream.read (buffer.data(), (int32) buffer.size(), &read);
        read = std::clamp (read, 0, (int32) buffer.size());
        bytes.insert (bytes.end(), buffer.begin(), buffer.begin() + read);

        if (bytes.size() > quilven::maxStateSize)
            return std::nullopt;

        if (read == 0 || result != kResultTrue)
            return bytes;
    }
}

/** Hands `apply` the host's state, as far as the framework is to read it, when the framework can
    read it safely; refuses it otherwise. */
template <typename Apply>
tresult withReadableState (IBStream* state, Apply&& apply)
{
    if (state == nullptr)
        return kInvalidArgument;

    const auto bytes = readWholeStream (*state);
    const auto handed = bytes ? quilven::vst3::stateForFramework ({ bytes->data(), bytes->size() }) : std::nullopt;

    if (! handed)
        return kResultFalse;

    MemoryStream copy (const_cast<unsigned char*> (handed->data), (TSize) handed->size);
    return apply (&copy);
}

//==============================================================================
// Forwarding shared by the two guards.

/** Answers `queried` with `answer` when it names Interface and the framework's object has the
    interface the answer forwards to. */
template <typename Interface, typename FrameworkInterface>
bool offer (const TUID queried, const FUnknownPtr<FrameworkInterface>& framework, Interface* answer, void** obj)
{
    if (! FUnknownPrivate::iidEqual (queried, Interface::iid) || framework == nullptr)
        return false;

    answer->addRef();
    *obj = answer;
    return true;
}

/** What a guard tells the other guard when the host connects the two directly: the framework's
    object behind it, so that the framework's component and controller find each other, and,
    from the controller to the component, that the controller now listens to its processor. */
class IGuardedConnection : public FUnknown
{
public:
    virtual Vst::IConnectionPoint* PLUGIN_API frameworkConnection() = 0;
    virtual void PLUGIN_API lendProcessorTo (const std::shared_ptr<ControllerLifetime>& controller) = 0;
    static const FUID iid;
};

DECLARE_CLASS_IID (IGuardedConnection, 0x5B1E2C7A, 0x0F6D4E93, 0x9A41C8D2, 0x7E35B06F)
DEF_CLASS_IID (IGuardedConnection)

/** The framework's own private interface, through which hosts built on the same framework reach
    its processor object: answered by the framework, as without the guard. */
const TUID frameworkProcessorIid = INLINE_UID (0x0101ABAB, 0xABCDEF01, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

class ConnectionForwarding : public Vst::IConnectionPoint, public IGuardedConnection
{
public:
    explicit ConnectionForwarding (FUnknown* framework) : connection (framework) {}

    tresult PLUGIN_API connect (IConnectionPoint* other) override { return connection->connect (frameworkSide (other)); }
    tresult PLUGIN_API disconnect (IConnectionPoint* other) override { return connection->disconnect (frameworkSide (other)); }

    /** Both of the framework's sides read a message's attribute list without asking whether
        there is one. */
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        if (message == nullptr || message->getAttributes() == nullptr)
            return kInvalidArgument;

        return connection->notify (message);
    }

    Vst::IConnectionPoint* PLUGIN_API frameworkConnection() override { return connection; }
    void PLUGIN_API lendProcessorTo (const std::shared_ptr<ControllerLifetime>&) override {}

protected:
    FUnknownPtr<Vst::IConnectionPoint> connection;

    static IConnectionPoint* frameworkSide (IConnectionPoint* other)
    {
        if (other == nullptr)
            return nullptr;

        FUnknownPtr<IGuardedConnection> guard (other);
        return guard != nullptr ? guard->frameworkConnection() : other;
    }
};

class UnitInfoForwarding : public Vst::IUnitInfo
{
public:
    explicit UnitInfoForwarding (FUnknown* framework) : units (framework) {}

    int32 PLUGIN_API getUnitCount() override { return units->getUnitCount(); }
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override { return units->getUnitInfo (index, info); }
    int32 PLUGIN_API getProgramListCount() override { return units->getProgramListCount(); }
    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override { return units->getProgramListInfo (index, info); }
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) override { return units->getProgramName (list, index, name); }

    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID list, int32 index, Vst::CString attribute, Vst::String128 value) override
    {
        return units->getProgramInfo (list, index, attribute, value);
    }

    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID list, int32 index) override { return units->hasProgramPitchNames (list, index); }

    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID list, int32 index, int16 pitch, Vst::String128 name) override
    {
        return units->getProgramPitchName (list, index, pitch, name);
    }

    Vst::UnitID PLUGIN_API getSelectedUnit() override { return units->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit (Vst::UnitID unit) override { return units->selectUnit (unit); }

    tresult PLUGIN_API getUnitByBus (Vst::MediaType type, Vst::BusDirection direction, int32 bus, int32 channel, Vst::UnitID& unit) override
    {
        return units->getUnitByBus (type, direction, bus, channel, unit);
    }

    tresult PLUGIN_API setUnitProgramData (int32 listOrUnit, int32 index, IBStream* data) override
    {
        return units->setUnitProgramData (listOrUnit, index, data);
    }

protected:
    FUnknownPtr<Vst::IUnitInfo> units;
};

/** What both guards hold and answer alike: the framework's object, its unit information and
    connection point, and the framework's private processor interface, which the framework
    answers itself. */
class SharedForwarding : public UnitInfoForwarding, public ConnectionForwarding
{
protected:
    explicit SharedForwarding (FUnknown* created)
        : UnitInfoForwarding (created), ConnectionForwarding (created), framework (created)
    {
    }

    // The interface pointers above hold references of their own.
    ~SharedForwarding() { framework->release(); }

    tresult querySharedInterface (FUnknown* main, const TUID queried, void** obj)
    {
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid) || FUnknownPrivate::iidEqual (queried, IPluginBase::iid))
        {
            main->addRef();
            *obj = main;
            return kResultOk;
        }

        if (offer<Vst::IUnitInfo> (queried, units, this, obj)
            || offer<Vst::IConnectionPoint> (queried, connection, this, obj)
            || offer<IGuardedConnection> (queried, connection, this, obj))
            return kResultOk;

        if (FUnknownPrivate::iidEqual (queried, frameworkProcessorIid))
            return framework->queryInterface (queried, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    FUnknown* framework;
};

//==============================================================================
/** The framework's audio component behind the guard. */
class GuardedComponent final : public Vst::IComponent,
                               public Vst::IAudioProcessor,
                               public Vst::IProcessContextRequirements,
                               public SharedForwarding,
                               public RefCounted<GuardedComponent>
{
public:
    explicit GuardedComponent (FUnknown* created)
        : SharedForwarding (created), component (created), processor (created), contextRequirements (created)
    {
    }

    ~GuardedComponent()
    {
        for (const auto& controller : listeningControllers)
            controller->lenderGone();
    }

    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (offer<Vst::IComponent> (queried, component, this, obj)
            || offer<Vst::IAudioProcessor> (queried, processor, this, obj)
            || offer<Vst::IProcessContextRequirements> (queried, contextRequirements, this, obj))
            return kResultOk;

        return querySharedInterface (static_cast<Vst::IComponent*> (this), queried, obj);
    }

    // IComponent
    tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection direction) override { return component->getBusCount (type, direction); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, direction, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return component->getRoutingInfo (in, out); }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection direction, int32 index, TBool state) override
    {
        return component->activateBus (type, direction, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override
    {
        return whileNotProcessing ([&] { return component->setActive (state); });
    }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        return withReadableState (state, [this] (IBStream* checked) { return component->setState (checked); });
    }

    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    // IAudioProcessor
    /** The framework reads as many arrangements as the host counts, from wherever it points. */
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
            return kInvalidArgument;

        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection direction, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return processor->getBusArrangement (direction, index, arrangement);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }

    /** Refuses rates no audio runs at (below 1 kHz the engine's 90 Hz band split is near or past
        Nyquist, where its low-pass turns unstable) and empty blocks. Longer blocks than the
        framework needs to prepare for are cut into pieces in process. */
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        if (! quilven::host::isAcceptedSampleRate (setup.sampleRate) || setup.maxSamplesPerBlock <= 0)
            return kResultFalse;

        auto prepared = setup;
        prepared.maxSamplesPerBlock = std::min (setup.maxSamplesPerBlock, int32 { quilven::host::largestPreparedBlock });

        return whileNotProcessing ([&]
        {
            const auto result = processor->setupProcessing (prepared);

            if (result == kResultTrue)
            {
                preparedBlock = prepared.maxSamplesPerBlock;
                bytesPerSample = setup.symbolicSampleSize == Vst::kSample64 ? sizeof (Vst::Sample64) : sizeof (Vst::Sample32);
            }

            return result;
        });
    }

    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }

    /** Hands the framework blocks it was prepared for, never counts or layouts it would read
        past the host's buffers with, and the host's parameter changes with their values
        accepted as the controller accepts them. A call the plug-in cannot process while another
        call, a set-up or an activation is still running (a host breaking the calling rules)
        gets silence: the framework's scratch buffers and the pieces' storage serve one call at
        a time. */
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (data.numSamples < 0 || ! busesAreWellFormed (data.inputs, data.numInputs)
            || ! busesAreWellFormed (data.outputs, data.numOutputs))
            return kInvalidArgument;

        auto expected = Activity::idle;

        if (! activity.compare_exchange_strong (expected, Activity::processing, std::memory_order_acquire))
        {
            silenceOutputs (data);
            return kResultFalse;
        }

        const auto result = processWellFormed (data);
        activity.store (Activity::idle, std::memory_order_release);
        return result;
    }

    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override { return contextRequirements->getProcessContextRequirements(); }

    // IGuardedConnection
    void PLUGIN_API lendProcessorTo (const std::shared_ptr<ControllerLifetime>& controller) override
    {
        if (std::find (listeningControllers.begin(), listeningControllers.end(), controller) != listeningControllers.end())
            return;

        controller->lentProcessorBy();
        listeningControllers.push_back (controller);
    }

    // IConnectionPoint
    /** The framework's component takes the controller's address from a message carrying it,
        as the framework's controller sends it through a host's connection proxies, and uses it
        as an object. Only the address of a live controller of this module's is passed on. */
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        if (message == nullptr || message->getAttributes() == nullptr)
            return kInvalidArgument;

        int64 address = 0;

        if (message->getAttributes()->getInt ("JuceVST3EditController", address) == kResultTrue)
        {
            const auto controller = ControllerLifetime::named (address);

            if (controller == nullptr)
                return kResultFalse;

            lendProcessorTo (controller);
        }

        return connection->notify (message);
    }

private:
    static constexpr size_t pieceBusCount = 8, pieceChannelCount = 64;

    using ChannelPointers = std::array<void*, pieceChannelCount>;
    using PieceBuses = std::array<Vst::AudioBusBuffers, pieceBusCount>;

    enum class Activity { idle, processing, configuring };

    /** Runs a set-up or an activation once no process call is running, and refuses process calls
        until it is done; only this side ever waits. */
    template <typename Call>
    tresult whileNotProcessing (Call&& call)
    {
        for (auto expected = Activity::idle;
             ! activity.compare_exchange_weak (expected, Activity::configuring, std::memory_order_acquire);
             expected = Activity::idle)
            std::this_thread::yield();

        const auto result = call();
        activity.store (Activity::idle, std::memory_order_release);
        return result;
    }

    tresult processWellFormed (Vst::ProcessData& data)
    {
        const int32 prepared = preparedBlock;

        if (data.numSamples <= prepared)
            return processPiece (data, Piece { 0, data.numSamples });

        // The framework itself gives a bus of more channels than the pieces can describe silence.
        if (! fitsPieceStorage (data.inputs, data.numInputs) || ! fitsPieceStorage (data.outputs, data.numOutputs))
        {
            silenceOutputs (data);
            return kResultTrue;
        }

        auto result = kResultTrue;

        for (int32 start = 0; start < data.numSamples; start += prepared)
        {
            const Piece piece { start, std::min (prepared, data.numSamples - start), start == 0, data.numSamples - start <= prepared };

            if (processPiece (data, piece) != kResultTrue)
                result = kResultFalse;
        }

        return result;
    }

    /** Zeros in every output channel the host passed, at the sample size the framework was set
        up for, which is the one it processes in. */
    void silenceOutputs (Vst::ProcessData& data) const
    {
        for (int32 i = 0; i < data.numOutputs; ++i)
        {
            auto& bus = data.outputs[i];
            auto** channels = reinterpret_cast<void**> (bus.channelBuffers32);

            if (channels == nullptr)
                continue;

            for (int32 c = 0; c < bus.numChannels; ++c)
                if (channels[c] != nullptr)
                    std::memset (channels[c], 0, (size_t) data.numSamples * bytesPerSample.load());

            bus.silenceFlags = bus.numChannels >= 64 ? ~uint64 {} : (uint64 { 1 } << bus.numChannels) - 1;
        }
    }

    static bool busesAreWellFormed (const Vst::AudioBusBuffers* buses, int32 count)
    {
        if (count < 0 || (count > 0 && buses == nullptr))
            return false;

        return std::all_of (buses, buses + count, [] (const auto& bus) { return bus.numChannels >= 0; });
    }

    static bool fitsPieceStorage (const Vst::AudioBusBuffers* buses, int32 count)
    {
        if ((size_t) count > pieceBusCount)
            return false;

        size_t channels = 0;

        for (int32 i = 0; i < count; ++i)
            channels += (size_t) buses[i].numChannels;

        return channels <= pieceChannelCount;
    }

    tresult processPiece (Vst::ProcessData& data, const Piece& piece)
    {
        auto call = data;
        call.inputParameterChanges = changes.show (data.inputParameterChanges, piece);

        if (piece.isFirst && piece.isLast)
            return processor->process (call);

        call.numSamples = piece.length;
        call.inputs = offsetBuses (data.inputs, data.numInputs, piece, inputBuses, inputChannels);
        call.outputs = offsetBuses (data.outputs, data.numOutputs, piece, outputBuses, outputChannels);
        call.inputEvents = piece.isFirst ? data.inputEvents : nullptr;
        call.outputEvents = piece.isLast ? data.outputEvents : nullptr;
        // What the framework reports back it collects until the last piece.
        call.outputParameterChanges = piece.isLast ? data.outputParameterChanges : nullptr;

        if (data.processContext != nullptr)
        {
            pieceContext = *data.processContext;
            advance (pieceContext, piece.start);
            call.processContext = &pieceContext;
        }

        return processor->process (call);
    }

    Vst::AudioBusBuffers* offsetBuses (Vst::AudioBusBuffers* host, int32 count, const Piece& piece,
                                       PieceBuses& buses, ChannelPointers& channels) const
    {
        size_t used = 0;

        for (int32 i = 0; i < count; ++i)
        {
            auto& bus = buses[(size_t) i];
            bus = host[i];

            if (host[i].channelBuffers32 == nullptr)
                continue;

            auto** hostChannels = reinterpret_cast<void**> (host[i].channelBuffers32);
            auto** pieceChannels = channels.data() + used;

            for (int32 c = 0; c < host[i].numChannels; ++c)
                pieceChannels[c] = hostChannels[c] == nullptr ? nullptr
                                                              : static_cast<char*> (hostChannels[c]) + (size_t) piece.start * bytesPerSample;

            bus.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (pieceChannels);
            used += (size_t) host[i].numChannels;
        }

        return count > 0 ? buses.data() : host;
    }

    /** The transport as it stands at the start of a piece. */
    static void advance (Vst::ProcessContext& context, int32 samples)
    {
        context.projectTimeSamples += samples;
        context.continousTimeSamples += samples;

        if ((context.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0
            && (context.state & Vst::ProcessContext::kTempoValid) != 0 && context.sampleRate > 0.0)
            context.projectTimeMusic += samples / context.sampleRate * context.tempo / 60.0;
    }

    FUnknownPtr<Vst::IComponent> component;
    FUnknownPtr<Vst::IAudioProcessor> processor;
    FUnknownPtr<Vst::IProcessContextRequirements> contextRequirements;

    // The framework prepares for 1024 samples until the host's first set-up.
    std::atomic<int32> preparedBlock { 1024 };
    std::atomic<size_t> bytesPerSample { sizeof (Vst::Sample32) };

    std::atomic<Activity> activity { Activity::idle };
    std::vector<std::shared_ptr<ControllerLifetime>> listeningControllers;

    ChangesView changes;
    PieceBuses inputBuses {}, outputBuses {};
    ChannelPointers inputChannels {}, outputChannels {};
    Vst::ProcessContext pieceContext {};
};

//==============================================================================
/** The framework's edit controller behind the guard. */
class GuardedController final : public Vst::IEditController,
                                public Vst::IEditController2,
                                public Vst::IMidiMapping,
                                public Vst::ChannelContext::IInfoListener,
                                public IDependent,
                                public SharedForwarding,
                                public RefCounted<GuardedController>
{
public:
    GuardedController (FUnknown* created, std::uintptr_t frameworkAddress)
        : SharedForwarding (created), controller (created), controller2 (created), midiMapping (created),
          channelContext (created), dependent (created),
          lifetime (ControllerLifetime::create (*controller, frameworkAddress))
    {
    }

    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (offer<Vst::IEditController> (queried, controller, this, obj)
            || offer<Vst::IEditController2> (queried, controller2, this, obj)
            || offer<Vst::IMidiMapping> (queried, midiMapping, this, obj)
            || offer<Vst::ChannelContext::IInfoListener> (queried, channelContext, this, obj)
            || offer<IDependent> (queried, dependent, this, obj))
            return kResultOk;

        return querySharedInterface (static_cast<Vst::IEditController*> (this), queried, obj);
    }

    // IEditController
    tresult PLUGIN_API initialize (FUnknown* context) override { return lifetime->initialize (context); }
    tresult PLUGIN_API terminate() override { return lifetime->terminate(); }

    /** The same bytes the component was handed: refused as they were refused there, so the
        controller keeps reporting what the processor holds. */
    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        return withReadableState (state, [this] (IBStream* checked) { return controller->setComponentState (checked); });
    }

    // The framework's controller keeps no state of its own and reads nothing from these.
    tresult PLUGIN_API setState (IBStream* state) override { return controller->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return controller->getState (state); }

    int32 PLUGIN_API getParameterCount() override { return controller->getParameterCount(); }

    /** The SDK's controller looks the index up with std::vector::at, whose exception for an index
        out of range would leave through the host's call. */
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= controller->getParameterCount())
            return kInvalidArgument;

        return controller->getParameterInfo (index, info);
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        return controller->getParamStringByValue (id, value, text);
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        return controller->getParamValueByString (id, text, value);
    }

    /** Plain and normalised values share the range 0..1 here, and the framework converts one
        into the other unchanged, whatever it is given: both conversions take the value by the
        plug-in's rule first, a NaN for a switch as the switch's current value. */
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override
    {
        return controller->normalizedParamToPlain (id, acceptedValue (id, value).value_or (controller->getParamNormalized (id)));
    }

    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        return controller->plainParamToNormalized (id, acceptedValue (id, value).value_or (controller->getParamNormalized (id)));
    }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return controller->getParamNormalized (id); }

    /** The framework stores and forwards any value, NaN included; a switch left alone by a NaN
        reports that nothing was set. */
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        const auto accepted = acceptedValue (id, value);
        return accepted ? controller->setParamNormalized (id, *accepted) : kResultFalse;
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override { return controller->setComponentHandler (handler); }
    IPlugView* PLUGIN_API createView (FIDString name) override { return controller->createView (name); }

    // IEditController2
    tresult PLUGIN_API setKnobMode (Vst::KnobMode mode) override { return controller2->setKnobMode (mode); }
    tresult PLUGIN_API openHelp (TBool onlyCheck) override { return controller2->openHelp (onlyCheck); }
    tresult PLUGIN_API openAboutBox (TBool onlyCheck) override { return controller2->openAboutBox (onlyCheck); }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment (int32 bus, int16 channel, Vst::CtrlNumber number, Vst::ParamID& id) override
    {
        return midiMapping->getMidiControllerAssignment (bus, channel, number, id);
    }

    // IInfoListener
    tresult PLUGIN_API setChannelContextInfos (Vst::IAttributeList* list) override { return channelContext->setChannelContextInfos (list); }

    // IDependent
    void PLUGIN_API update (FUnknown* changed, int32 message) override { dependent->update (changed, message); }

    // IConnectionPoint
    /** Connected straight to a component's guard, the framework's controller starts listening
        to that component's processor. */
    tresult PLUGIN_API connect (IConnectionPoint* other) override
    {
        const auto result = connection->connect (frameworkSide (other));

        if (FUnknownPtr<IGuardedConnection> component (other); component != nullptr)
            component->lendProcessorTo (lifetime);

        return result;
    }

private:
    FUnknownPtr<Vst::IEditController> controller;
    FUnknownPtr<Vst::IEditController2> controller2;
    FUnknownPtr<Vst::IMidiMapping> midiMapping;
    FUnknownPtr<Vst::ChannelContext::IInfoListener> channelContext;
    FUnknownPtr<IDependent> dependent;
    const std::shared_ptr<ControllerLifetime> lifetime;
};
} // namespace

namespace quilven::vst3
{
FUnknown* guardFrameworkObject (FUnknown* created, const TUID classId)
{
    if (FUnknownPtr<Vst::IComponent> (created) != nullptr)
        return static_cast<Vst::IComponent*> (new GuardedComponent (created));

    if (FUnknownPtr<Vst::IEditController> (created) != nullptr)
    {
        // The framework's controller answers its own class ID with the address it sends of itself.
        void* frameworkSelf = nullptr;

        if (created->queryInterface (classId, &frameworkSelf) == kResultOk)
            created->release();

        return static_cast<Vst::IEditController*> (new GuardedController (created, reinterpret_cast<std::uintptr_t> (frameworkSelf)));
    }

    return created;
}
} // namespace quilven::vst3
