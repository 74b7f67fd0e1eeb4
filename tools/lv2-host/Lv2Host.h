#pragma once

// A small LV2 host of the project's own, for the tests and the LV2 demo render: Quilven.lv2
// found and loaded through lilv as a host loads it, instantiated with the features and options a host gives, its atom ports
// driven with patch:Set messages, the plug-in's patch:Set replies read back, and its state saved
// and restored through the state interface with whatever a host hands over.

#include "lv2/Lv2Layout.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quilven::test
{
/** URIs to URIDs and back, as a host keeps them. */
class UridMap
{
public:
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map* feature() { return &mapFeature; }

private:
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle self, const char* uri)
                              { return static_cast<UridMap*> (self)->map (uri); } };
};

/** The lilv world with the bundle loaded (its presets too), shared by every instance. */
struct Lv2Bundle
{
    /** The bundle at `path`, loaded on the first call; one bundle per process. Throws when it
        does not describe the plug-in. */
    static Lv2Bundle& at (const std::string& path);

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
};

/** What the host gives the plug-in when creating it; each can be left out or spoilt. */
struct HostSetup
{
    double sampleRate = 48000.0;
    /** The options' maxBlockLength as an atom:Int; nothing leaves the option out. */
    std::optional<std::int32_t> maxBlockLength = 512;
    /** Room for the longest block the tests hand over. */
    std::uint32_t bufferFrames = 8192;
};

/** One instance of the plug-in, with its ports connected to buffers of the host's. */
class Lv2Instance
{
public:
    explicit Lv2Instance (Lv2Bundle& bundle, const HostSetup& setup = {});
    ~Lv2Instance();

    bool isCreated() const { return instance != nullptr; }
    LilvInstance* lilvInstance() const { return instance; }

    /** What the plug-in writes to its latency port. */
    float reportedLatency() const { return latency; }

    void activate();
    void deactivate();

    /** Queues a patch:Set of the parameter `id` for the next block, with a value atom of `type`
        (atom:Float unless given) holding `value`. */
    void setParameter (const char* id, double value, const char* type = LV2_ATOM__Float);

    /** Runs `frames` samples (at most bufferFrames) of the input buffers into the outputs, with
        the queued messages, and records the values the plug-in reports. `around` is handed the
        plug-in's run call alone and makes it. */
    template <typename Around>
    void run (std::uint32_t frames, Around&& around)
    {
        prepareRun();
        around ([&] { lilv_instance_run (instance, frames); });
        readReplies();
    }

    void run (std::uint32_t frames)
    {
        run (frames, [] (auto&& call) { call(); });
    }

    /** Processes a whole stereo signal in blocks of `block` samples, in place. */
    void process (std::vector<float>& left, std::vector<float>& right, std::uint32_t block);

    /** The last value the plug-in reported for the parameter `id` through patch:Set, in the type
        the description gives it (atom:Bool for the switch, atom:Float for the knobs); a report
        in another type is not taken, as a host reading by the description would not. */
    std::optional<float> reported (const char* id) const;

    /** The state as the plug-in saves it: the value stored under each key. */
    struct StoredValue
    {
        std::string bytes;
        LV2_URID type = 0;
    };
    std::map<LV2_URID, StoredValue> save();

    /** Restores a state in which `values` are what the host finds under each key. */
    LV2_State_Status restore (const std::map<LV2_URID, StoredValue>& values);

    std::vector<float> inLeft, inRight, outLeft, outRight;

private:
    const LV2_State_Interface* state() const;
    void startControl();
    void prepareRun();
    void readReplies();

    Lv2Bundle& bundle;
    LilvInstance* instance = nullptr;
    std::int32_t maxBlockLength = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<std::uint64_t> control, notify;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame controlFrame {};
    std::map<std::string, float> reportedValues;
    float latency = 0.0f, freeWheeling = 0.0f;
};
} // namespace quilven::test
