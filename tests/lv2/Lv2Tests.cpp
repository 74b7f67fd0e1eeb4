// The built Quilven.lv2 loaded through lilv as an LV2 host loads it: what the description tells
// a host, values shown from the start, a fresh engine on every activation, state saved and
// restored (damaged and hostile states included), the host-abuse rules, and the demo mix
// through LV2 against the VST3 render.

#include "lv2/BuiltLv2Bundle.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "processor/StateReader.h"
#include "render/RenderToolSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <cmath>
#include <limits>

namespace
{
using namespace quilven;

using quilven::test::builtBundle;
using quilven::test::HostSetup;
using quilven::test::Lv2Bundle;
using quilven::test::Lv2Instance;

// A quiet NaN, used both as a sample rate the instance must refuse and as a value sent to
// parameters, where knobs and switches take it differently.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

/** A knob value of `n` value steps: one the plug-in keeps exactly as sent. */
float steps (int n) { return valueStep * (float) n; }

/** Fills the instance's input with hot bus material, different for every `seed`. */
void fillInput (Lv2Instance& plugin, std::uint32_t frames, int seed)
{
    // Seeded from `seed`, so two instances filled with the same seed get the same noise and their
    // outputs can be compared sample for sample.
    juce::Random random (seed);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // The sine advances 0.01 radians a frame, and its level switches between 0.9 and 0.2 every
        // 2000 frames by integer division; the seed's parity picks which comes first: seed 1 gives
        // 0.2 for frames 0..1999 and 0.9 from frame 2000, while seed 2 starts at 0.9.
        const float thump = (float) std::sin (i * 0.01) * ((i / 2000 + (std::uint32_t) seed) % 2 == 0 ? 0.9f : 0.2f);
        plugin.inLeft[i] = thump + 0.05f * (random.nextFloat() - 0.5f);
        // The right channel is scaled and inverted, and takes its own noise draws, so the two
        // channels never mirror each other exactly.
        plugin.inRight[i] = -0.7f * thump + 0.05f * (random.nextFloat() - 0.5f);
    }
}

// Joins the first `frames` samples of left and then right, so one vector equality compares both
// channels at once.
std::vector<float> output (const Lv2Instance& plugin, std::uint32_t frames)
{
    std::vector<float> both (plugin.outLeft.begin(), plugin.outLeft.begin() + frames);
    both.insert (both.end(), plugin.outRight.begin(), plugin.outRight.begin() + frames);
    return both;
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

/** An instance created, activated and run for one silent block, so that it has reported. */
std::unique_ptr<Lv2Instance> started (const HostSetup& setup = {})
{
    // An instance that failed to create is still handed back, so the caller can assert isCreated
    // itself.
    auto plugin = std::make_unique<Lv2Instance> (builtBundle(), setup);

    if (plugin->isCreated())
    {
        plugin->activate();
        // Values are reported during a run, so tests that read reported() right after started()
        // depend on this block.
        plugin->run (64);
    }

    return plugin;
}

// A property lilv did not find yields an empty string, which turns into a failed expectation
// rather than a crash.
std::string nodeText (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : ""; }

// Maps through the bundle's own URID map, the same one handed to the editor and to lilv_state
// below, so a URID made here names the URI the plug-in resolves.
LV2_URID urid (const char* uri) { return builtBundle().urids.map (uri); }

// The stored bytes carry their terminating zero; for example "1.AA" is stored as 5 bytes. The case
// built without this helper sends bare text to check that a missing zero is refused.
Lv2Instance::StoredValue stateString (const std::string& text)
{
    return { text + '\0', urid (LV2_ATOM__String) };
}

// A state with exactly one property, under the plug-in's state key, as restore reads it.
std::map<LV2_URID, Lv2Instance::StoredValue> stateWith (const Lv2Instance::StoredValue& value)
{
    return { { urid (lv2::stateKeyUri().c_str()), value } };
}
} // namespace

//==============================================================================
TEST (Lv2Description, NamesEveryParameterOfTheTableWithItsRangeAndDefault)
{
    auto& bundle = builtBundle();
    auto* world = bundle.world;
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_get_uri (bundle.plugin)), "https://www.harvell.example/plugins/quilven");

    auto* writable = lilv_new_uri (world, LV2_PATCH__writable);
    auto* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
    auto* range = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#range");
    auto* defaultValue = lilv_new_uri (world, LV2_CORE__default);
    auto* minimum = lilv_new_uri (world, LV2_CORE__minimum);
    auto* maximum = lilv_new_uri (world, LV2_CORE__maximum);

    // Every property the plug-in URI declares as patch:writable; its count must equal the table's,
    // so none is missing and none is extra.
    auto* parameters = lilv_world_find_nodes (world, lilv_plugin_get_uri (bundle.plugin), writable, nullptr);
    EXPECT_EQ (lilv_nodes_size (parameters), parameterTable.size());

    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = lilv_new_uri (world, lv2::parameterUri (row).c_str());
        EXPECT_TRUE (lilv_nodes_contains (parameters, parameter));

        auto* name = lilv_world_get (world, parameter, label, nullptr);
        auto* type = lilv_world_get (world, parameter, range, nullptr);
        auto* byDefault = lilv_world_get (world, parameter, defaultValue, nullptr);
        EXPECT_EQ (nodeText (name), row.name);

        // Switches are declared as Bool atoms whose default is true when the table default is at
        // least 0.5; knobs are Float atoms ranging over exactly 0..1.
        if (row.isSwitch)
        {
            EXPECT_EQ (nodeText (type), LV2_ATOM__Bool);
            EXPECT_EQ (lilv_node_as_bool (byDefault), row.defaultValue >= 0.5f);
        }
        else
        {
            EXPECT_EQ (nodeText (type), LV2_ATOM__Float);
            EXPECT_FLOAT_EQ (lilv_node_as_float (byDefault), row.defaultValue);
            auto* low = lilv_world_get (world, parameter, minimum, nullptr);
            auto* high = lilv_world_get (world, parameter, maximum, nullptr);
            EXPECT_EQ (lilv_node_as_float (low), 0.0f);
            EXPECT_EQ (lilv_node_as_float (high), 1.0f);
            lilv_node_free (low);
            lilv_node_free (high);
        }

        // lilv_new_uri and lilv_world_get hand back nodes the caller owns, so each one is freed on
        // every pass.
        for (auto* node : { parameter, name, type, byDefault })
            lilv_node_free (node);
    }

    lilv_nodes_free (parameters);

    for (auto* node : { writable, label, range, defaultValue, minimum, maximum })
        lilv_node_free (node);
}

TEST (Lv2Description, HasStereoAudioNoLatencyAndNoSecondSwitch)
{
    auto& bundle = builtBundle();
    auto* world = bundle.world;
    auto* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* input = lilv_new_uri (world, LV2_CORE__InputPort);
    auto* output = lilv_new_uri (world, LV2_CORE__OutputPort);
    // The lv2:enabled designation marks a port a host may use as its own bypass; no input may
    // carry it, so dbEnable stays the only switch.
    auto* enabled = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");

    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (bundle.plugin, audio, input, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (bundle.plugin, audio, output, nullptr), 2u);
    // The total must equal lv2::portCount, so the bundle declares no port beyond the plug-in's
    // own.
    EXPECT_EQ (lilv_plugin_get_num_ports (bundle.plugin), (std::uint32_t) lv2::portCount);
    EXPECT_EQ (lilv_plugin_get_port_by_designation (bundle.plugin, input, enabled), nullptr)
        << "the power switch is the one switch";
    // The description has a latency port, and the running instance reports 0 on it.
    EXPECT_TRUE (lilv_plugin_has_latency (bundle.plugin));

    for (auto* node : { audio, input, output, enabled })
        lilv_node_free (node);

    auto plugin = started();
    ASSERT_TRUE (plugin->isCreated());
    EXPECT_EQ (plugin->reportedLatency(), 0.0f);
}

TEST (Lv2Editor, OpensInTheHostsWindowAtTheHostsScale)
{
    // The editor reaches the plug-in through instance access, which hands it the host's handle:
    // the module's guard, not the framework's instance.
    auto plugin = started();
    // RTLD_NOLOAD hands back a handle only for a library already loaded, here the one lilv loaded
    // for started(); the editor therefore shares the running instance's module, and dlclose below
    // drops just this extra reference.
    auto* module = dlopen (QUILVEN_LV2_BUNDLE_PATH "/libQuilven.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (module, nullptr);
    const auto descriptorOf = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
    ASSERT_NE (descriptorOf, nullptr);
    // Index 0 is the first UI the module describes, checked by its URI.
    const auto* ui = descriptorOf (0);
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (std::string (ui->URI), lv2::uiUri());

    juce::Component window;
    window.setSize (100, 100);
    // Placing the window on the desktop gives it the native handle passed as the editor's parent.
    window.addToDesktop (0);

    struct Size { int width = 0, height = 0; } requested;
    // The editor asks for its size through this resize feature, which the callback records; the
    // expected 1400 by 480 is the size it asks for with a scale factor of 2.
    LV2UI_Resize resize { &requested, [] (LV2UI_Feature_Handle handle, int width, int height) {
        *static_cast<Size*> (handle) = { width, height };
        return 0;
    } };
    float scale = 2.0f;
    // An LV2 options list ends with an entry whose key and value are zero and null.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_UI__scaleFactor), sizeof (float), urid (LV2_ATOM__Float), &scale },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin->lilvInstance()) };
    const LV2_Feature parent { LV2_UI__parent, window.getWindowHandle() };
    const LV2_Feature map { LV2_URID__map, builtBundle().urids.feature() };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] { &access, &parent, &map, &resizeFeature, &optionsFeature, &idle, nullptr };

    LV2UI_Widget widget = nullptr;
    // Port writes from the editor go to a function that drops them, so nothing the editor sends
    // can change the engine during this test.
    auto* editor = ui->instantiate (ui, lv2::pluginUri, QUILVEN_LV2_BUNDLE_PATH, [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
                                    nullptr, &widget, features);
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (widget, nullptr);
    EXPECT_EQ (requested.width, 1400);
    EXPECT_EQ (requested.height, 480);

    // The idle callback returns 0 while the editor stays open.
    const auto* idleInterface = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idleInterface, nullptr);
    EXPECT_EQ (idleInterface->idle (editor), 0);

    // The engine keeps running with the editor open and closed.
    fillInput (*plugin, 512, 6);
    plugin->run (512);
    ui->cleanup (editor);
    plugin->run (512);
    // Only the run after cleanup is checked; the engine must go on producing finite audio once the
    // editor is gone.
    EXPECT_TRUE (allFinite (output (*plugin, 512)));
    dlclose (module);
}

//==============================================================================
TEST (Lv2Values, TheHostHearsEveryValueFromTheFirstBlockAndAfterARestore)
{
    auto plugin = started();
    ASSERT_TRUE (plugin->isCreated());

    for (const auto& row : parameterTable)
        EXPECT_EQ (plugin->reported (row.id), std::optional<float> (row.defaultValue)) << row.id;

    // A state restored with other values: the next block reports all of them.
    auto source = started();
    source->setParameter ("dbAmount", steps (700));
    // The switch is sent as a Bool atom, not a Float.
    source->setParameter ("dbEnable", 0.0, LV2_ATOM__Bool);
    source->run (64);
    ASSERT_EQ (plugin->restore (source->save()), LV2_STATE_SUCCESS);
    plugin->run (64);
    EXPECT_EQ (plugin->reported ("dbAmount"), std::optional<float> (steps (700)));
    EXPECT_EQ (plugin->reported ("dbEnable"), std::optional<float> (0.0f));
    // dbTrim was never touched in the source, yet it is reported too: a restore reports every
    // value, not only the changed ones.
    EXPECT_EQ (plugin->reported ("dbTrim"), std::optional<float> (1.0f));
}

TEST (Lv2Values, ActivatingAgainStartsTheEngineFresh)
{
    constexpr std::uint32_t frames = 4096;
    auto used = started();
    auto fresh = started();

    // Loud material leaves the envelopes deep in gain reduction.
    for (int block = 0; block < 20; ++block)
    {
        fillInput (*used, frames, 1);
        // Twenty blocks of 4096 frames, 81920 frames in all, with seed 1.
        used->run (frames);
    }

    used->deactivate();
    used->activate();

    fillInput (*used, frames, 2);
    fillInput (*fresh, frames, 2);
    used->run (frames);
    fresh->run (frames);
    // Exact equality holds only if activation clears every piece of running state, leaving no
    // trace of the loud stretch.
    EXPECT_EQ (output (*used, frames), output (*fresh, frames));
}

//==============================================================================
TEST (Lv2State, SavesTheProcessorsOwnBytesAndRestoresThemIntoAnotherInstance)
{
    auto source = started();
    source->setParameter ("dbAmount", steps (700));
    source->setParameter ("dbBass", steps (400));
    source->setParameter ("dbOut", steps (250));
    source->run (64);

    const auto saved = source->save();
    const auto key = urid (lv2::stateKeyUri().c_str());
    ASSERT_EQ (saved.count (key), 1u);
    // The state is stored as an atom String holding base64 text.
    EXPECT_EQ (saved.at (key).type, urid (LV2_ATOM__String));

    // The same bytes the processor writes for the same settings (its VST3 state).
    QuilvenAudioProcessor processor;
    // A fresh processor given the same three values must write byte for byte what the LV2 save
    // carried once decoded.
    processor.amountParam->setValueNotifyingHost (steps (700));
    processor.bassParam->setValueNotifyingHost (steps (400));
    processor.outParam->setValueNotifyingHost (steps (250));
    juce::MemoryBlock expected, decoded;
    processor.getStateInformation (expected);
    ASSERT_TRUE (decoded.fromBase64Encoding (saved.at (key).bytes.c_str()));
    EXPECT_EQ (decoded, expected);

    // Another instance restored from it reports and sounds the same.
    auto restored = started();
    ASSERT_EQ (restored->restore (saved), LV2_STATE_SUCCESS);
    restored->run (64);

    EXPECT_EQ (restored->reported ("dbAmount"), std::optional<float> (steps (700)));
    EXPECT_EQ (restored->reported ("dbBass"), std::optional<float> (steps (400)));
    EXPECT_EQ (restored->reported ("dbOut"), std::optional<float> (steps (250)));
    EXPECT_EQ (restored->reported ("dbTrim"), std::optional<float> (1.0f));

    // Both instances are activated again so that their engines start equal despite their different
    // histories.
    restored->deactivate();
    restored->activate();
    source->deactivate();
    source->activate();
    fillInput (*source, 4096, 3);
    fillInput (*restored, 4096, 3);
    source->run (4096);
    restored->run (4096);
    EXPECT_EQ (output (*restored, 4096), output (*source, 4096));
}

TEST (Lv2State, DamagedOrHostileStatesChangeNothingAndNeverCrash)
{
    const std::string sixteenMiB (maxStateSize, 'A');
    // Builds the count form that fromBase64Encoding reads: the byte count, a dot, then enough
    // characters at six bits each. For 300 bytes that is (2400 + 5) / 6 = 400 characters after
    // "300.".
    const auto validCount = [] (std::size_t bytes) { return std::to_string (bytes) + "." + std::string ((bytes * 8 + 5) / 6, 'A'); };

    struct Case
    {
        const char* what;
        Lv2Instance::StoredValue value;
        // True when restore must report failure; false when the bytes decode and the framework
        // reports success even though nothing is applied.
        bool refusedBeforeDecoding = true;
    };

    const Case cases[] {
        { "an integer in place of the text", { std::string (4, '\0'), urid (LV2_ATOM__Int) } },
        { "a chunk in place of the text", { "162.VMjLg", urid (LV2_ATOM__Chunk) } },
        { "empty", { "", urid (LV2_ATOM__String) } },
        { "text without its terminating zero", { "3.AAAA", urid (LV2_ATOM__String) } },
        { "no count", stateString ("VMjLgjI") },
        { "a negative count", stateString ("-1.AAAA") },
        { "a count past 32 bits", stateString ("3000000000.AAAA") },
        { "a count of 2 GiB", stateString ("2147483647.AAAA") },
        { "a count larger than its characters", stateString ("100.AAAA") },
        { "characters outside the alphabet", stateString ("3.AA/A") },
        // Decoded and then refused by the processor's own reader, which the framework reports
        // as a success.
        { "garbage of a valid form", stateString (validCount (300)), false },
        { "16 MiB of garbage of a valid form", stateString (validCount (maxStateSize)), false },
        { "past 16 MiB", stateString (validCount (maxStateSize + 1)) },
        { "16 MiB of characters", stateString (sixteenMiB) },
    };

    auto source = started();
    source->setParameter ("dbAmount", steps (800));
    source->setParameter ("dbEnable", 0.0);
    source->run (64);

    auto plugin = started();
    // A known good state restored first, so the checks below can tell whether a bad state changed
    // anything.
    ASSERT_EQ (plugin->restore (source->save()), LV2_STATE_SUCCESS);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto start = std::chrono::steady_clock::now();
        const auto status = plugin->restore (stateWith (c.value));
        EXPECT_EQ (status != LV2_STATE_SUCCESS, c.refusedBeforeDecoding);
        // No count or length may make a refusal or a decode take long; 5 seconds is the bound.
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));

        // A new activation reports every value: still those of the last good state.
        plugin->deactivate();
        plugin->activate();
        fillInput (*plugin, 4096, 4);
        plugin->run (4096);
        EXPECT_TRUE (allFinite (output (*plugin, 4096)));
        EXPECT_EQ (plugin->reported ("dbAmount"), std::optional<float> (steps (800)));
        EXPECT_EQ (plugin->reported ("dbEnable"), std::optional<float> (0.0f));
    }

    // An empty state and a wrong-typed value are told apart by their status codes.
    EXPECT_EQ (plugin->restore ({}), LV2_STATE_ERR_NO_PROPERTY);
    EXPECT_EQ (plugin->restore (stateWith ({ "1", urid (LV2_ATOM__Int) })), LV2_STATE_ERR_BAD_TYPE);
}

//==============================================================================
TEST (Lv2HostAbuse, RatesAndBlockLengthsNoAudioRunsAtAreRefused)
{
    // Zero, negative, non-finite rates and 500 are refused, while 1000 is accepted below, so the
    // lowest accepted rate lies above 500 and at or below 1000.
    for (const double rate : { 0.0, -48000.0, 500.0, (double) notANumber, std::numeric_limits<double>::infinity() })
        EXPECT_FALSE (Lv2Instance (builtBundle(), HostSetup { rate }).isCreated()) << rate;

    // A block length that is missing, zero or negative is refused; the largest int32 is accepted
    // below.
    for (const std::optional<std::int32_t> block : { std::optional<std::int32_t>(), std::optional<std::int32_t> (0),
                                                     std::optional<std::int32_t> (-512) })
        EXPECT_FALSE (Lv2Instance (builtBundle(), HostSetup { 48000.0, block }).isCreated()) << block.value_or (1);

    EXPECT_TRUE (Lv2Instance (builtBundle(), HostSetup { 1000.0 }).isCreated());
    EXPECT_TRUE (Lv2Instance (builtBundle(), HostSetup { 48000.0, std::numeric_limits<std::int32_t>::max() }).isCreated());
}

TEST (Lv2HostAbuse, BlocksLongerThanAnnouncedSoundAsTheSameAudioInShortBlocks)
{
    // The overlong instance announces 256 frames a block but is run with up to 8192; the honest
    // one announces 8192.
    auto overlong = started (HostSetup { 48000.0, 256, 8192 });
    auto honest = started (HostSetup { 48000.0, 8192, 8192 });

    // Includes 257, one past the announced length, and 0, an empty block.
    for (const std::uint32_t frames : { 8192u, 257u, 1000u, 0u, 3000u })
    {
        fillInput (*overlong, frames, (int) frames);
        fillInput (*honest, frames, (int) frames);
        // A different value each block (8192 frames gives 1.0, 0 gives 0.0), so a parameter change
        // arrives alongside each overlong block as well.
        overlong->setParameter ("dbAmount", frames / 8192.0);
        honest->setParameter ("dbAmount", frames / 8192.0);
        overlong->run (frames);
        honest->run (frames);
        EXPECT_EQ (output (*overlong, frames), output (*honest, frames)) << frames;
    }

    EXPECT_EQ (overlong->reported ("dbAmount"), honest->reported ("dbAmount"));
}

TEST (Lv2HostAbuse, ValuesAreTakenByTheOneRule)
{
    struct Case
    {
        const char* id;
        double before, sent;
        const char* type;
        float taken;
    };

    const Case cases[] {
        { "dbAmount", 0.5, notANumber, LV2_ATOM__Float, 0.0f },      // NaN is a knob's start
        { "dbAmount", 0.5, 7.0, LV2_ATOM__Float, 1.0f },      // clamped
        { "dbAmount", 0.5, -3.0, LV2_ATOM__Double, 0.0f },
        { "dbOut", 0.5, 1e300, LV2_ATOM__Double, 1.0f },
        { "dbWide", 0.5, 1.0, LV2_ATOM__Int, 1.0f },
        { "dbEnable", 1.0, notANumber, LV2_ATOM__Float, 1.0f },      // NaN leaves a switch as it was
        { "dbEnable", 0.0, notANumber, LV2_ATOM__Double, 0.0f },
        { "dbEnable", 0.0, 5.0, LV2_ATOM__Float, 1.0f },
        { "dbEnable", 1.0, -1.0, LV2_ATOM__Int, 0.0f },
        { "dbEnable", 1.0, 0.0, LV2_ATOM__Bool, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.sent) + " " + c.type);
        auto plugin = started();
        // The starting value is sent and taken in a block of its own before the value under test
        // arrives.
        plugin->setParameter (c.id, c.before);
        plugin->run (64);
        plugin->setParameter (c.id, c.sent, c.type);
        fillInput (*plugin, 1024, 5);
        plugin->run (1024);
        // Reactivating makes the next 64-frame block report every value, including the one taken
        // from the sent value.
        plugin->deactivate();
        plugin->activate();
        plugin->run (64);
        EXPECT_EQ (plugin->reported (c.id), std::optional<float> (c.taken));
        EXPECT_TRUE (allFinite (output (*plugin, 64)));
    }
}

//==============================================================================
TEST (Lv2Presets, EveryPresetLoadsThroughLilvWithExactlyItsTableValues)
{
    auto& bundle = builtBundle();
    auto* world = bundle.world;
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* presets = lilv_plugin_get_related (bundle.plugin, presetClass);
    EXPECT_EQ (lilv_nodes_size (presets), factoryPresets.size());

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        auto* node = lilv_new_uri (world, lv2::presetUri (preset).c_str());
        ASSERT_TRUE (lilv_nodes_contains (presets, node));
        // Loads the preset's own data, so lilv_state_new_from_world can find its properties and
        // label.
        lilv_world_load_resource (world, node);
        auto* state = lilv_state_new_from_world (world, bundle.urids.feature(), node);
        ASSERT_NE (state, nullptr);
        EXPECT_STREQ (lilv_state_get_label (state), preset.name);

        // Restored as a host restores a preset: lilv hands the plug-in the preset's state.
        auto plugin = started();
        const LV2_Feature mapFeature { LV2_URID__map, bundle.urids.feature() };
        const LV2_Feature* features[] { &mapFeature, nullptr };
        // lilv reads the preset's properties and hands them to the plug-in's restore, which takes
        // the map feature given here.
        lilv_state_restore (state, plugin->lilvInstance(), nullptr, nullptr, 0, features);
        plugin->run (64);

        for (std::size_t i = 0; i < parameterTable.size(); ++i)
            EXPECT_EQ (plugin->reported (parameterTable[i].id), std::optional<float> (preset.value (i))) << parameterTable[i].id;

        lilv_state_free (state);
        lilv_node_free (node);
    }

    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

//==============================================================================
TEST (Lv2Audio, TheDemoMixThroughLv2IsBitIdenticalToTheVst3Render)
{
    // createTempFile gives an unused path, made into a folder here and removed at the end.
    const auto folder = juce::File::createTempFile ("lv2-demo");
    ASSERT_TRUE (folder.createDirectory());
    const auto mix = folder.getChildFile ("demo-mix.wav");
    const auto glued = folder.getChildFile ("demo-glued.wav");

    ASSERT_EQ (render_test::runRender ({ "--make-demo", mix.getFullPathName() }).exitCode, 0);
    // The VST3 render uses float output and the same two settings the LV2 instance receives below.
    const auto vst3 = render_test::runRender ({ mix.getFullPathName(), glued.getFullPathName(), "--float",
                                                "--bundle", render_test::builtBundle.getFullPathName(),
                                                "--set", "dbAmount=0.7", "--set", "dbBass=0.4" });
    ASSERT_EQ (vst3.exitCode, 0) << vst3.output;

    const auto input = render_test::readWav (mix);
    const auto expected = render_test::readWav (glued);
    ASSERT_EQ (input.samples.getNumChannels(), 2);

    // The settings arrive with the first block and apply before its audio.
    auto plugin = std::make_unique<Lv2Instance> (builtBundle(), HostSetup { input.sampleRate, 512 });
    ASSERT_TRUE (plugin->isCreated());
    plugin->activate();
    plugin->setParameter ("dbAmount", 0.7);
    plugin->setParameter ("dbBass", 0.4);

    const auto* left = input.samples.getReadPointer (0);
    const auto* right = input.samples.getReadPointer (1);
    // The vectors start as copies of the input and are read back as output once process has run
    // them through with 512 as its block argument, the same length the instance announced.
    std::vector<float> outLeft (left, left + input.samples.getNumSamples());
    std::vector<float> outRight (right, right + input.samples.getNumSamples());
    plugin->process (outLeft, outRight, 512);

    juce::AudioBuffer<float> lv2 (2, input.samples.getNumSamples());
    lv2.copyFrom (0, 0, outLeft.data(), (int) outLeft.size());
    lv2.copyFrom (1, 0, outRight.data(), (int) outRight.size());
    // Bit identity means both formats feed the same engine the same values in the same order.
    EXPECT_TRUE (render_test::bitIdentical (lv2, expected.samples));
    folder.deleteRecursively();
}
