/*
 * Hosts the plug-in through lilv for the tests, with one lilv world per process holding the
 * bundle, its plug-in and the URID map that every instance uses. An instance keeps its control
 * port's atom sequence open between blocks, so setParameter calls append patch:Set events to it.
 * Each run closes that sequence, marks the notify buffer as free space, runs the plug-in, reads
 * its patch:Set replies and reopens an empty sequence. Saved state is a map from key URID to bytes
 * and type, handed to the plug-in's state interface as the store or retrieve handle.
 */
#include "Lv2Host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quilven::test
{
// The search is linear and compares text. A URID is the 1-based position of a URI's first mapping,
// so the first URI gets 1, the next new one 2, and 0 is never handed out.
LV2_URID UridMap::map (const char* uri)
{
    const auto found = std::find (uris.begin(), uris.end(), uri);

    if (found != uris.end())
        return (LV2_URID) (found - uris.begin()) + 1;

    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

const char* UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

Lv2Bundle& Lv2Bundle::at (const std::string& path)
{
    // This is fixed by the first call, so a later call with another path throws instead of
    // returning the first bundle.
    static const std::string loadedPath = path;

    if (path != loadedPath)
        throw std::runtime_error ("one LV2 bundle per process: " + loadedPath + " is loaded, not " + path);

    // This is built once, on the first call. If the lambda throws, the static stays uninitialised
    // and the next call tries again.
    static Lv2Bundle bundle = [&] {
        Lv2Bundle loaded;
        loaded.world = lilv_world_new();
        auto* bundleUri = lilv_new_file_uri (loaded.world, nullptr, (path + "/").c_str());
        lilv_world_load_bundle (loaded.world, bundleUri);
        lilv_node_free (bundleUri);

        auto* pluginUri = lilv_new_uri (loaded.world, lv2::pluginUri);
        loaded.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (loaded.world), pluginUri);
        lilv_node_free (pluginUri);

        if (loaded.plugin == nullptr)
            throw std::runtime_error ("the bundle does not describe the plug-in: " + path);

        // The description beyond the manifest, as a host reads it before showing parameters.
        lilv_world_load_resource (loaded.world, lilv_plugin_get_uri (loaded.plugin));

        return loaded;
    }();

    return bundle;
}

//==============================================================================
Lv2Instance::Lv2Instance (Lv2Bundle& bundleIn, const HostSetup& setup)
    : inLeft (setup.bufferFrames), inRight (setup.bufferFrames),
      outLeft (setup.bufferFrames), outRight (setup.bufferFrames),
      bundle (bundleIn),
      control ((lv2::atomBufferSize + 7) / 8),
      notify ((lv2::atomBufferSize + 7) / 8)
{
    // control and notify hold atomBufferSize bytes rounded up to whole 64-bit words: 100 bytes
    // gives 13 words, or 104 bytes. The 64-bit elements keep the atom buffers 8-byte aligned.
    auto& urids = bundle.urids;
    lv2_atom_forge_init (&forge, urids.feature());

    if (setup.maxBlockLength)
    {
        // The option points at this member, so the value lives as long as the instance. Without
        // maxBlockLength, the list holds only the all-zero terminator.
        maxBlockLength = *setup.maxBlockLength;
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                             urids.map (LV2_ATOM__Int), &maxBlockLength });
    }

    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapFeature = { LV2_URID__map, urids.feature() };
    // options.data() is taken after the last push_back, so no later growth moves the array the
    // plug-in was given.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (bundle.plugin, setup.sampleRate, features);

    if (instance == nullptr)
        return;

    lilv_instance_connect_port (instance, lv2::audioInLeft, inLeft.data());
    lilv_instance_connect_port (instance, lv2::audioInRight, inRight.data());
    lilv_instance_connect_port (instance, lv2::audioOutLeft, outLeft.data());
    lilv_instance_connect_port (instance, lv2::audioOutRight, outRight.data());
    lilv_instance_connect_port (instance, lv2::controlIn, control.data());
    lilv_instance_connect_port (instance, lv2::notifyOut, notify.data());
    lilv_instance_connect_port (instance, lv2::latencyOut, &latency);
    lilv_instance_connect_port (instance, lv2::freeWheelingIn, &freeWheeling);
    // Opening the first sequence lets setParameter be called before the first run.
    startControl();
}

Lv2Instance::~Lv2Instance()
{
    if (instance != nullptr)
        lilv_instance_free (instance);
}

void Lv2Instance::activate() { lilv_instance_activate (instance); }
void Lv2Instance::deactivate() { lilv_instance_deactivate (instance); }

void Lv2Instance::startControl()
{
    // Restarts the forge at the buffer's first byte, dropping earlier contents, and opens a
    // sequence with time unit 0.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (control.data()), control.size() * 8);
    lv2_atom_forge_sequence_head (&forge, &controlFrame, 0);
}

void Lv2Instance::setParameter (const char* id, double value, const char* type)
{
    auto& urids = bundle.urids;
    const auto row = std::find_if (parameterTable.begin(), parameterTable.end(),
                                   [&] (const ParameterRow& r) { return std::strcmp (r.id, id) == 0; });
    // The comparisons below work because the forge's type URIDs come from the same map. An unknown
    // type falls back to a Float. An Int value is truncated, so 2.7 becomes 2, and a Bool is true
    // for any nonzero value.
    const auto typeUrid = urids.map (type);

    LV2_Atom_Forge_Frame frame;
    // Time 0 puts the message at the first frame of the next block, before any of its audio.
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urids.map (lv2::parameterUri (*row).c_str()));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));

    if (typeUrid == forge.Double)
        lv2_atom_forge_double (&forge, value);
    else if (typeUrid == forge.Int)
        lv2_atom_forge_int (&forge, (std::int32_t) value);
    else if (typeUrid == forge.Bool)
        lv2_atom_forge_bool (&forge, value != 0.0);
    else
        lv2_atom_forge_float (&forge, (float) value);

    lv2_atom_forge_pop (&forge, &frame);
}

void Lv2Instance::prepareRun()
{
    // Closing the frame writes the sequence's final size, covering every event queued since
    // startControl.
    lv2_atom_forge_pop (&forge, &controlFrame);
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notify.data());
    // Type 0 with a size equal to the buffer minus the 8-byte atom header tells the plug-in how
    // much room it has to write.
    out->atom.type = 0;
    out->atom.size = (std::uint32_t) (notify.size() * 8 - sizeof (LV2_Atom));
}

void Lv2Instance::readReplies()
{
    auto& urids = bundle.urids;
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (notify.data());

    if (out->atom.type == forge.Sequence)
    {
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != forge.Object)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);

            if (object->body.otype != urids.map (LV2_PATCH__Set) || property == nullptr || value == nullptr)
                continue;

            const std::string uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

            // Read as a host reads a parameter: in the type its description gives it.
            for (const auto& row : parameterTable)
            {
                if (uri != lv2::parameterUri (row))
                    continue;

                // Events are read in order, so a later reply for the same id overwrites an earlier
                // one.
                if (row.isSwitch && value->type == forge.Bool)
                    reportedValues[row.id] = reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0 ? 1.0f : 0.0f;
                else if (! row.isSwitch && value->type == forge.Float)
                    reportedValues[row.id] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            }
        }
    }

    // Resetting the control buffer means each queued message reaches exactly one block.
    startControl();
}

void Lv2Instance::process (std::vector<float>& left, std::vector<float>& right, std::uint32_t block)
{
    for (std::size_t start = 0; start < left.size(); start += block)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and then 488.
        // block must not exceed the port buffers' length.
        const auto frames = (std::uint32_t) std::min<std::size_t> (block, left.size() - start);
        std::copy_n (left.begin() + (long) start, frames, inLeft.begin());
        std::copy_n (right.begin() + (long) start, frames, inRight.begin());
        run (frames);
        std::copy_n (outLeft.begin(), frames, left.begin() + (long) start);
        std::copy_n (outRight.begin(), frames, right.begin() + (long) start);
    }
}

std::optional<float> Lv2Instance::reported (const char* id) const
{
    const auto found = reportedValues.find (id);
    return found != reportedValues.end() ? std::optional<float> (found->second) : std::nullopt;
}

const LV2_State_Interface* Lv2Instance::state() const
{
    return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
}

std::map<LV2_URID, Lv2Instance::StoredValue> Lv2Instance::save()
{
    std::map<LV2_URID, StoredValue> stored;

    // Lambdas without captures convert to the plain function pointers the state API takes, and the
    // map travels as the handle. A key stored twice keeps its last value.
    const LV2_State_Store_Function store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value,
                                               size_t size, std::uint32_t type, std::uint32_t) -> LV2_State_Status
    {
        (*static_cast<std::map<LV2_URID, StoredValue>*> (handle))[key] = { std::string (static_cast<const char*> (value), size), type };
        return LV2_STATE_SUCCESS;
    };

    state()->save (lilv_instance_get_handle (instance), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return stored;
}

LV2_State_Status Lv2Instance::restore (const std::map<LV2_URID, StoredValue>& values)
{
    const LV2_State_Retrieve_Function retrieve = [] (LV2_State_Handle handle, std::uint32_t key, size_t* size,
                                                     std::uint32_t* type, std::uint32_t* flags) -> const void*
    {
        const auto& found = *static_cast<const std::map<LV2_URID, StoredValue>*> (handle);
        const auto value = found.find (key);

        if (value == found.end())
            return nullptr;

        *size = value->second.bytes.size();
        *type = value->second.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The pointer refers into the caller's map, which must stay unchanged until restore
        // returns. Every value is reported with the same flags.
        return value->second.bytes.data();
    };

    // The handle is a non-const void pointer, hence the const_cast; the retrieve function only
    // reads through it.
    return state()->restore (lilv_instance_get_handle (instance), retrieve,
                             const_cast<std::map<LV2_URID, StoredValue>*> (&values), 0, nullptr);
}
} // namespace quilven::test
