// The LV2 module's entry points: the framework's plug-in and editor behind a guard that holds
// hosts to the plug-in's rules before the framework's wrapper reads what they pass in (the same
// rules as the VST3 module's guard, src/host/HostRules.h), and that adds what the wrapper
// leaves out: a fresh engine on every activation, the parameter values announced to the host
// from the start and after a restore, and saved states checked before the wrapper decodes them.

#include "host/HostRules.h"
#include "lv2/FrameworkPlugin.h"
#include "lv2/Lv2Layout.h"
#include "lv2/StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
using namespace quilven;

const LV2_Descriptor& framework() { return *JuceLv2Descriptor (0); }

const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; features != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return *feature;

    return nullptr;
}

/** An atom buffer aligned as atoms must be. */
struct AtomBuffer
{
    explicit AtomBuffer (std::uint32_t bytes) : storage ((bytes + 7) / 8) {}

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*> (storage.data()); }
    std::uint32_t size() const { return (std::uint32_t) (storage.size() * 8); }

    std::vector<std::uint64_t> storage;
};

class GuardedInstance
{
public:
    GuardedInstance (const LV2_URID_Map& map, int preparedBlockIn)
        : preparedBlock (preparedBlockIn),
          silentInput ((size_t) preparedBlock, 0.0f),
          discardedOutput ((size_t) preparedBlock, 0.0f)
    {
        const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };

        for (size_t i = 0; i < parameterTable.size(); ++i)
            parameterUrids[i] = urid (lv2::parameterUri (parameterTable[i]).c_str());

        stateKey = urid (lv2::stateKeyUri().c_str());
        atomString = urid (LV2_ATOM__String);
        patchSet = urid (LV2_PATCH__Set);
        patchProperty = urid (LV2_PATCH__property);
        patchValue = urid (LV2_PATCH__value);
        patchSubject = urid (LV2_PATCH__subject);
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
        clearSequence (emptyControl);
    }

    ~GuardedInstance()
    {
        if (inner != nullptr)
            framework().cleanup (inner);
    }

    LV2_Handle inner = nullptr;

    void connect (std::uint32_t port, void* data)
    {
        switch (port)
        {
            case lv2::audioInLeft:
            case lv2::audioInRight:
            case lv2::audioOutLeft:
            case lv2::audioOutRight: audio[port] = static_cast<float*> (data); break;
            case lv2::controlIn: hostControl = static_cast<const LV2_Atom_Sequence*> (data); break;
            case lv2::notifyOut: hostNotify = static_cast<LV2_Atom_Sequence*> (data); break;
            case lv2::latencyOut:
            case lv2::freeWheelingIn: framework().connect_port (inner, port, data); break;
            default: break; // not described: the framework's own bypass switch among them
        }
    }

    /** LV2 asks for a fresh start on every activation; the framework's wrapper does nothing. */
    void activate()
    {
        framework().activate (inner);
        auto& processor = lv2::processorOf (inner);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.prepareToPlay (processor.getSampleRate(), processor.getBlockSize());
        }

        announceValues();
    }

    /** Blocks longer than the framework was prepared for go in pieces; the host's control events,
        with their values accepted by the plug-in's rule, go with the first. */
    void run (std::uint32_t samples)
    {
        const auto* control = acceptedControl();
        std::uint32_t done = 0;

        do
        {
            const auto piece = std::min<std::uint32_t> (samples - done, (std::uint32_t) preparedBlock);
            const bool first = done == 0;

            for (std::uint32_t port = lv2::audioInLeft; port <= lv2::audioOutRight; ++port)
                framework().connect_port (inner, port, audioFor (port, done));

            if (! first)
                control = emptyControl.sequence();

            framework().connect_port (inner, lv2::controlIn, const_cast<LV2_Atom_Sequence*> (control));
            framework().connect_port (inner, lv2::notifyOut, first && hostNotify != nullptr ? hostNotify : spareNotifyBuffer());
            lv2::spreadAudioBuffer (inner);
            framework().run (inner, piece);

            if (first && hostNotify != nullptr)
                reportSwitchesAsBool (*hostNotify);

            done += piece;
        }
        while (done < samples);
    }

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                           const LV2_Feature* const* features)
    {
        return frameworkState().save (inner, store, handle, flags, features);
    }

    /** The framework decodes the state only once it is known to be safe to: an atom:String in
        its base-64 form of no more bytes than any state can have. */
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags,
                              const LV2_Feature* const* features)
    {
        size_t size = 0;
        std::uint32_t type = 0, valueFlags = 0;
        const void* text = retrieve (handle, stateKey, &size, &type, &valueFlags);

        if (text == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;

        if (type != atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        if (! lv2::isStateText (static_cast<const char*> (text), size))
            return LV2_STATE_ERR_UNKNOWN;

        const auto status = frameworkState().restore (inner, retrieve, handle, flags, features);
        announceValues();
        return status;
    }

private:
    static const LV2_State_Interface& frameworkState()
    {
        return *static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    }

    /** The framework's wrapper tells the host about a value only when it changes; every value is
        marked as changed, so the next block sends all of them. */
    void announceValues()
    {
        for (auto* parameter : lv2::processorOf (inner).getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }

    float* audioFor (std::uint32_t port, std::uint32_t offset)
    {
        if (audio[port] != nullptr)
            return audio[port] + offset;

        return port <= lv2::audioInRight ? silentInput.data() : discardedOutput.data();
    }

    LV2_Atom_Sequence* spareNotifyBuffer()
    {
        spareNotify.sequence()->atom.size = spareNotify.size() - (std::uint32_t) sizeof (LV2_Atom);
        return spareNotify.sequence();
    }

    static void clearSequence (AtomBuffer& buffer)
    {
        auto* sequence = buffer.sequence();
        sequence->atom.type = 0;
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body = {};
    }

    /** A copy of the host's control events in which each parameter value is one the plug-in
        accepts (a refused one is left out); events that do not fit the copy are dropped. */
    const LV2_Atom_Sequence* acceptedControl()
    {
        if (hostControl == nullptr || hostControl->atom.type != forge.Sequence)
            return emptyControl.sequence();

        lv2_atom_forge_set_buffer (&forge, acceptedCopy.bytes(), acceptedCopy.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        const auto* end = reinterpret_cast<const std::uint8_t*> (&hostControl->body) + hostControl->atom.size;

        LV2_ATOM_SEQUENCE_FOREACH (hostControl, event)
        {
            if (reinterpret_cast<const std::uint8_t*> (&event->body) + sizeof (LV2_Atom) > end
                || reinterpret_cast<const std::uint8_t*> (&event->body) + lv2_atom_total_size (&event->body) > end)
                break;

            if (! copyAccepted (*event))
                break;
        }

        lv2_atom_forge_pop (&forge, &sequence);
        return acceptedCopy.sequence();
    }

    /** False once the copy is full. */
    bool copyAccepted (const LV2_Atom_Event& event)
    {
        const auto* parameter = parameterSetBy (event);

        if (parameter == nullptr)
            return lv2_atom_forge_frame_time (&forge, event.time.frames) != 0
                && lv2_atom_forge_write (&forge, &event.body, lv2_atom_total_size (&event.body)) != 0;

        const auto index = (size_t) (parameter - parameterUrids.data());
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event.body);
        const LV2_Atom* subject = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, patchSubject, &subject, patchValue, &value, 0);

        const auto number = numberIn (value);
        const auto accepted = number ? host::acceptedValue (parameterTable[index].isSwitch, *number) : std::nullopt;

        if (! accepted)
            return true;

        LV2_Atom_Forge_Frame frame;

        if (lv2_atom_forge_frame_time (&forge, event.time.frames) == 0
            || lv2_atom_forge_object (&forge, &frame, 0, patchSet) == 0)
            return false;

        if (subject != nullptr)
        {
            lv2_atom_forge_key (&forge, patchSubject);
            lv2_atom_forge_write (&forge, subject, lv2_atom_total_size (subject));
        }

        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, *parameter);
        lv2_atom_forge_key (&forge, patchValue);
        const bool fitted = lv2_atom_forge_float (&forge, (float) *accepted) != 0;
        lv2_atom_forge_pop (&forge, &frame);
        return fitted;
    }

    /** The framework's wrapper reports every value as an atom:Float, while the description gives
        the switch the range atom:Bool, the type hosts read it in: its reports become atom:Bool
        in place (both bodies are four bytes). */
    void reportSwitchesAsBool (LV2_Atom_Sequence& notify) const
    {
        if (notify.atom.type != forge.Sequence)
            return;

        LV2_ATOM_SEQUENCE_FOREACH (&notify, event)
        {
            const auto* parameter = parameterSetBy (*event);

            if (parameter == nullptr || ! parameterTable[(size_t) (parameter - parameterUrids.data())].isSwitch)
                continue;

            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&event->body), patchValue, &value, 0);

            if (value == nullptr || value->type != forge.Float || value->size != sizeof (float))
                continue;

            auto* reported = const_cast<LV2_Atom*> (value);
            const bool on = reinterpret_cast<const LV2_Atom_Float*> (reported)->body >= 0.5f;
            reported->type = forge.Bool;
            reinterpret_cast<LV2_Atom_Bool*> (reported)->body = on ? 1 : 0;
        }
    }

    /** The URID of the parameter a patch:Set event sets, or nothing for any other event. */
    const LV2_URID* parameterSetBy (const LV2_Atom_Event& event) const
    {
        if (event.body.type != forge.Object || event.body.size < sizeof (LV2_Atom_Object_Body))
            return nullptr;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event.body);

        if (object->body.otype != patchSet)
            return nullptr;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (object, patchProperty, &property, 0);

        if (property == nullptr || property->type != forge.URID || property->size < sizeof (LV2_URID))
            return nullptr;

        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        const auto found = std::find (parameterUrids.begin(), parameterUrids.end(), urid);
        return found != parameterUrids.end() ? &*found : nullptr;
    }

    /** A numeric atom's value, as the framework's wrapper reads those types. */
    std::optional<double> numberIn (const LV2_Atom* atom) const
    {
        if (atom == nullptr)
            return std::nullopt;

        const auto* body = atom + 1;

        if (atom->type == forge.Float && atom->size >= sizeof (float))
            return (double) *reinterpret_cast<const float*> (body);
        if (atom->type == forge.Double && atom->size >= sizeof (double))
            return *reinterpret_cast<const double*> (body);
        if ((atom->type == forge.Int || atom->type == forge.Bool) && atom->size >= sizeof (std::int32_t))
            return (double) *reinterpret_cast<const std::int32_t*> (body);
        if (atom->type == forge.Long && atom->size >= sizeof (std::int64_t))
            return (double) *reinterpret_cast<const std::int64_t*> (body);

        return std::nullopt;
    }

    const int preparedBlock;
    std::vector<float> silentInput, discardedOutput;
    AtomBuffer acceptedCopy { lv2::atomBufferSize }, emptyControl { sizeof (LV2_Atom_Sequence) },
        spareNotify { lv2::atomBufferSize };
    std::array<float*, lv2::freeWheelingIn> audio {};
    const LV2_Atom_Sequence* hostControl = nullptr;
    LV2_Atom_Sequence* hostNotify = nullptr;
    LV2_Atom_Forge forge;
    std::array<LV2_URID, parameterTable.size()> parameterUrids {};
    LV2_URID stateKey = 0, atomString = 0, patchSet = 0, patchProperty = 0, patchValue = 0, patchSubject = 0;
};

/** The host's largest block, from its options, as a positive number; nothing otherwise. */
std::optional<std::int64_t> maxBlockLength (const LV2_URID_Map& map, const LV2_Options_Option* options)
{
    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);

    for (auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        if (option->key != key || option->value == nullptr)
            continue;

        std::int64_t length = 0;

        if (option->type == intType && option->size == sizeof (std::int32_t))
            length = *static_cast<const std::int32_t*> (option->value);
        else if (option->type == longType && option->size == sizeof (std::int64_t))
            length = *static_cast<const std::int64_t*> (option->value);

        return length > 0 ? std::optional<std::int64_t> (length) : std::nullopt;
    }

    return std::nullopt;
}

/** Refuses rates no audio runs at and hosts that give no usable largest block. The framework is
    prepared for at most the largest block the plug-in prepares for; longer ones come in pieces. */
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* mapFeature = findFeature (features, LV2_URID__map);
    const auto* optionsFeature = findFeature (features, LV2_OPTIONS__options);

    if (! host::isAcceptedSampleRate (sampleRate) || mapFeature == nullptr || mapFeature->data == nullptr
        || optionsFeature == nullptr || findFeature (features, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
        return nullptr;

    const auto& map = *static_cast<const LV2_URID_Map*> (mapFeature->data);
    const auto hostBlock = maxBlockLength (map, static_cast<const LV2_Options_Option*> (optionsFeature->data));

    if (! hostBlock)
        return nullptr;

    std::int32_t prepared = (std::int32_t) std::min<std::int64_t> (*hostBlock, host::largestPreparedBlock);

    // The framework reads only the largest block from the options.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (prepared),
          map.map (map.handle, LV2_ATOM__Int), &prepared },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    const LV2_Feature preparedOptions { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* const frameworkFeatures[] { mapFeature, &preparedOptions,
                                                   findFeature (features, LV2_BUF_SIZE__boundedBlockLength), nullptr };

    auto guarded = std::make_unique<GuardedInstance> (map, prepared);
    guarded->inner = framework().instantiate (&framework(), sampleRate, bundlePath, frameworkFeatures);

    return guarded->inner != nullptr ? guarded.release() : nullptr;
}

GuardedInstance& guarded (LV2_Handle instance) { return *static_cast<GuardedInstance*> (instance); }

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
            const LV2_Feature* const* features) { return guarded (instance).save (store, handle, flags, features); },
        [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags,
            const LV2_Feature* const* features) { return guarded (instance).restore (retrieve, handle, flags, features); }
    };

    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

/** The editor reaches the framework's instance (instance-access) behind the guard the host holds. */
LV2UI_Handle instantiateUi (const LV2UI_Descriptor* descriptor, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> forwarded;

    for (auto* const* feature = features; features != nullptr && *feature != nullptr; ++feature)
        forwarded.push_back (**feature);

    for (auto& feature : forwarded)
        if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            feature.data = guarded (feature.data).inner;

    std::vector<const LV2_Feature*> list;

    for (auto& feature : forwarded)
        list.push_back (&feature);

    list.push_back (nullptr);
    return JuceLv2uiDescriptor (0)->instantiate (descriptor, pluginUri, bundlePath, write, controller, widget, list.data());
}
} // namespace

extern "C"
{
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    static const LV2_Descriptor descriptor {
        lv2::pluginUri,
        instantiate,
        [] (LV2_Handle instance, std::uint32_t port, void* data) { guarded (instance).connect (port, data); },
        [] (LV2_Handle instance) { guarded (instance).activate(); },
        [] (LV2_Handle instance, std::uint32_t samples) { guarded (instance).run (samples); },
        [] (LV2_Handle instance) { framework().deactivate (guarded (instance).inner); },
        [] (LV2_Handle instance) { delete &guarded (instance); },
        extensionData
    };

    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    static const LV2UI_Descriptor descriptor = [] {
        auto copy = *JuceLv2uiDescriptor (0);
        copy.instantiate = instantiateUi;
        return copy;
    }();

    return index == 0 ? &descriptor : nullptr;
}
}
