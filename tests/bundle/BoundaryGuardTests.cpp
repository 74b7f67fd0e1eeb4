// What the built bundle does with whatever a host hands it: damaged and crafted saved states,
// nonsensical processing set-ups and block sizes, NaN and out-of-range normalised values.
//
// Regression cases for saved states come in two forms:
//   - the tables below, built from a real saved state so that offsets and sizes are exact;
//   - files in tests/bundle/states/, one state per file, raw bytes as a host would hand them to
//     IComponent::setState. A file whose name ends in ".refused.bin" must be refused (the call
//     fails and nothing changes); any other ".bin" file must only be handled safely. Fuzzer
//     crashers go there as they are, named after what they do.
// Every state, from either source, is checked for the same things: no crash, the call returns,
// every parameter within 0..1, finite audio afterwards, and no change at all when refused.

#include "support/RawBundle.h"

#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Steinberg;
using quilven::test::hostParameterId;
using quilven::test::Module;
using quilven::test::RawPlugin;
using quilven::test::TrickleStream;

namespace
{
using Bytes = std::vector<unsigned char>;

// The bypass parameter is addressed by this fixed ID rather than through hostParameterId, and it
// sits last in parameterIds, so index 6 of every Values array is the bypass.
constexpr Vst::ParamID bypassId = 0x62797073;
// Values arrays are indexed in this order; the normalised-value test also indexes
// processorValuesOf by the controller's parameter index, so it relies on the controller listing
// parameters in this same order.
const std::array<Vst::ParamID, 7> parameterIds { hostParameterId ("dbEnable"), hostParameterId ("dbTrim"),
                                                 hostParameterId ("dbAmount"), hostParameterId ("dbWide"),
                                                 hostParameterId ("dbBass"), hostParameterId ("dbOut"), bypassId };
using Values = std::array<double, 7>;

// A call that has not returned after this long hangs; the guarded calls take microseconds.
constexpr auto hang = std::chrono::seconds (10);

// Asks the component for its state through a growing MemoryStream and copies the bytes out, so the
// result outlives the stream.
Bytes stateOf (RawPlugin& plugin)
{
    MemoryStream stream;
    plugin.component->getState (&stream);
    // getData points into the stream's own buffer, which dies with the stream at the end of this
    // function, hence the copy below.
    const auto* data = reinterpret_cast<const unsigned char*> (stream.getData());
    return Bytes (data, data + stream.getSize());
}

/** Restores a state as hosts do: the component's bytes to the component, then the same bytes to
    the controller. Returns what the component answered. */
tresult restore (RawPlugin& plugin, const Bytes& state)
{
    // The stream wraps the copy's memory rather than the caller's vector, so nothing the plug-in
    // does through the stream can alter the caller's state.
    auto copy = state;
    MemoryStream stream (copy.data(), (TSize) copy.size());
    const auto result = plugin.component->setState (&stream);
    // setState has consumed the stream; without rewinding, the controller would start reading
    // where the component stopped and see no bytes at all.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    // The controller's answer is ignored: what counts as refusing or applying a state is the
    // component's result alone.
    plugin.controller->setComponentState (&stream);
    return result;
}

// Reads the controller's normalised value for each ID in parameterIds order, so it reports what
// the controller believes, not necessarily what the processor holds.
Values valuesOf (RawPlugin& plugin)
{
    Values values {};

    for (size_t i = 0; i < parameterIds.size(); ++i)
        values[i] = plugin.controller->getParamNormalized (parameterIds[i]);

    return values;
}

/** The values the processor holds, as the controller learns them from the component's state. */
Values processorValuesOf (RawPlugin& plugin)
{
    // Round trip: the component's current state is fed to the controller, so the controller's
    // values are overwritten with what the processor holds before they are read back.
    auto state = stateOf (plugin);
    MemoryStream stream (state.data(), (TSize) state.size());
    plugin.controller->setComponentState (&stream);
    return valuesOf (plugin);
}

/** Equal as far as the processor's float parameters hold them. */
bool near (const Values& x, const Values& y)
{
    // Written as a negated <= so that a NaN on either side counts as unequal; 1e-6 absorbs float
    // storage, e.g. 0.3 kept as a float reads back about 1.2e-8 off.
    for (size_t i = 0; i < x.size(); ++i)
        if (! (std::abs (x[i] - y[i]) <= 1e-6))
            return false;

    return true;
}

// Sets every parameter through the controller in parameterIds order, index i of values going to
// parameterIds[i].
void set (RawPlugin& plugin, const Values& values)
{
    for (size_t i = 0; i < parameterIds.size(); ++i)
        plugin.controller->setParamNormalized (parameterIds[i], values[i]);
}

/** One host queue of points; owned by the test, so reference counting is a no-op. */
struct TestQueue final : Vst::IParamValueQueue
{
    // Starts with no points; TestChanges::add appends them directly to points.
    TestQueue (Vst::ParamID queueId) : id (queueId) {}

    // Refuses every interface and clears obj, so the plug-in can use this queue only through the
    // pointer it was handed.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    // The test owns the queue on its own stack or through TestChanges, so reference counts are
    // meaningless and a constant 1 is returned.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        // Negative indexes and indexes at or past the end are refused, so a plug-in asking beyond
        // getPointCount gets kResultFalse rather than reading past the vector.
        if (index < 0 || index >= getPointCount())
            return kResultFalse;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    // The queue is read-only to the plug-in; points can only be added from the test through the
    // vector itself.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id;
    // Points are kept in the order they were added, with no sorting or bounds on offset, so a test
    // can hand over offsets below zero or past the block, as the pieces test does.
    std::vector<std::pair<int32, double>> points;
};

// Input parameter changes built by the test: one TestQueue per parameter ID, in the order each ID
// first appeared in add.
struct TestChanges final : Vst::IParameterChanges
{
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // Out-of-range indexes, including negative ones, yield nullptr rather than an element
        // access.
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    // Refused with nullptr, so the plug-in cannot add queues to the changes it was given.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    // Appends a point to the queue already holding this ID, or starts a new queue for it; adding
    // the same ID twice therefore gives one queue with two points.
    void add (Vst::ParamID id, int32 offset, double value)
    {
        for (auto& queue : queues)
        {
            if (queue->id == id)
            {
                queue->points.emplace_back (offset, value);
                return;
            }
        }

        // Each queue sits behind its own unique_ptr, so pointers from getParameterData stay valid
        // when the vector grows.
        queues.push_back (std::make_unique<TestQueue> (id));
        queues.back()->points.emplace_back (offset, value);
    }

    std::vector<std::unique_ptr<TestQueue>> queues;
};

/** Stereo audio in and out, processed in place through a bus layout as hosts pass it. */
struct StereoAudio
{
    // Fills both channels with a sine plus a little noise from a seeded generator; the same length
    // and seed always give identical samples, which the bit-exact comparisons depend on.
    explicit StereoAudio (int32 length, unsigned seed = 7)
        : left ((size_t) length), right ((size_t) length)
    {
        juce::Random random ((juce::int64) seed);

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Time of sample i at 48 kHz, e.g. sample 480 is 0.01 s in.
            const double t = (double) i / 48000.0;
            // A 60 Hz sine at 0.8 plus noise within about plus or minus 0.05, since nextFloat lies
            // in [0, 1); the right channel below uses 330 Hz at 0.6, so peaks stay under 0.9.
            left[i] = (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t) + 0.1 * (random.nextFloat() - 0.5f));
            right[i] = (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t) + 0.1 * (random.nextFloat() - 0.5f));
        }
    }

    // Processes samples start to start + length in place: input and output share one
    // channel-pointer array, so the output overwrites the input and the vectors hold the result
    // afterwards.
    tresult process (RawPlugin& plugin, int32 start, int32 length, Vst::IParameterChanges* changes)
    {
        // Offsetting the channel pointers lets one long buffer be fed as several consecutive
        // blocks.
        float* channels[] = { left.data() + start, right.data() + start };
        Vst::AudioBusBuffers input, output;
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels;

        Vst::ProcessData data;
        data.numSamples = length;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = changes;
        // The processor's own result is returned unchanged so callers can tell refused blocks from
        // processed ones.
        return plugin.processor->process (data);
    }

    // Every sample of both channels must be finite; one NaN or infinity anywhere makes this false.
    bool isFinite() const
    {
        return std::all_of (left.begin(), left.end(), [] (float v) { return std::isfinite (v); })
            && std::all_of (right.begin(), right.end(), [] (float v) { return std::isfinite (v); });
    }

    std::vector<float> left, right;
};

// Runs one fresh 256-sample block with no parameter changes and reports whether the output is
// finite, as a quick health check after any disturbing call.
bool audioIsFinite (RawPlugin& plugin)
{
    StereoAudio audio (256);
    audio.process (plugin, 0, 256, nullptr);
    return audio.isFinite();
}

//==============================================================================
/** Saved states: `a`, the default state of a fresh instance, is damaged and crafted upon; `b`,
    with every value different, is what the instance holds before each damaged state arrives, so
    that "nothing changed" can be told apart from "restored". */
class DamagedStates : public ::testing::Test
{
protected:
    // The values a fresh instance reports, in parameterIds order.
    static constexpr Values aValues { 1.0, 1.0, 0.5, 0.3, 0.0, 0.5, 0.0 };
    // Each entry differs from the same entry of aValues, so any single restored or unchanged value
    // can be told apart.
    static constexpr Values bValues { 0.0, 0.2, 0.1, 0.9, 0.8, 0.3, 1.0 };

    // The order matters: a is captured before anything is changed, and only then are the values
    // set to bValues and captured as b.
    void SetUp() override
    {
        ASSERT_TRUE (plugin.isComplete());
        ASSERT_TRUE (plugin.start (48000.0, 256));
        a = stateOf (plugin);
        ASSERT_TRUE (near (valuesOf (plugin), aValues));
        set (plugin, bValues);
        b = stateOf (plugin);
        ASSERT_TRUE (near (valuesOf (plugin), bValues));
        // The layout offsets below reach past byte 176, so a smaller state would make every later
        // offset meaningless.
        ASSERT_GT (a.size(), 200u);
    }

    // refused means the call must fail and leave every value as before; applied means it must
    // succeed and yield aValues; safe means only the checks common to all states apply.
    enum class Expect { refused, applied, safe };

    /** Hands the instance `damaged` while it holds `b` and checks what may be checked. */
    tresult check (const Bytes& damaged, Expect expect, const std::string& what)
    {
        // Each case starts from b, so a refused state is seen keeping b and an applied one is seen
        // moving to aValues.
        EXPECT_EQ (restore (plugin, b), kResultTrue) << what;
        // Captured from the controller, which restore has just updated, so it reflects b as both
        // sides read it.
        const auto before = valuesOf (plugin);

        // The timing check only measures after the call returns; a call that truly hangs blocks
        // the test rather than failing it.
        const auto started = std::chrono::steady_clock::now();
        const auto result = restore (plugin, damaged);
        EXPECT_LT (std::chrono::steady_clock::now() - started, hang) << what;

        const auto values = valuesOf (plugin);

        // A NaN fails this check too, because both comparisons are false for it.
        for (auto v : values)
            EXPECT_TRUE (v >= 0.0 && v <= 1.0) << what << ": " << v;

        // A failed call must change nothing even when the case only expected safe handling; for
        // expected refusals the check runs even if the call wrongly succeeded.
        if (result != kResultTrue || expect == Expect::refused)
        {
            EXPECT_EQ (values, before) << what;
        }

        if (expect == Expect::refused)
        {
            EXPECT_NE (result, kResultTrue) << what;
        }

        if (expect == Expect::applied)
        {
            EXPECT_EQ (result, kResultTrue) << what;
            // Every crafted state is derived from a, so an applied one must bring back a's values.
            EXPECT_TRUE (near (values, aValues)) << what;
        }

        EXPECT_TRUE (audioIsFinite (plugin)) << what;
        return result;
    }

    // Layout of the state as the wrapper writes it.
    static constexpr size_t bank = 16, chunk = bank + 160, chunkSizeField = bank + 156;

    // The state ends with an 8-byte little-endian size and the 15-byte text "JUCEPrivateData", so
    // the size field starts 23 bytes before the end.
    size_t trailerSizeField() const { return a.size() - 15 - 8; }
    // The chunk holds the processor's bytes, 8 zero bytes, the private tree, its 8-byte size and
    // the 15-byte marker; e.g. a 600-byte state with a 100-byte tree leaves 600 - 176 - 8 - 100 -
    // 8 - 15 = 293 processor bytes.
    size_t processorBytes() const { return a.size() - chunk - 8 - privateTreeSize() - 8 - 15; }
    // The private tree's size as the trailer records it, read little-endian from a.
    size_t privateTreeSize() const { return (size_t) juce::ByteOrder::littleEndianInt64 (a.data() + trailerSizeField()); }

    // A copy of a with one 32-bit field overwritten big-endian, most significant byte first, as
    // the bank header stores its integers.
    Bytes withBigEndian32 (size_t offset, uint32 value) const
    {
        auto bytes = a;
        bytes[offset] = (unsigned char) (value >> 24);
        bytes[offset + 1] = (unsigned char) (value >> 16);
        bytes[offset + 2] = (unsigned char) (value >> 8);
        bytes[offset + 3] = (unsigned char) value;
        return bytes;
    }

    /** `a` with a "VstW" header of `length` bytes: its version and bypass words, then zeros. */
    Bytes withHeaderLength (uint32 length) const
    {
        // Offset 4 holds the header length, and the zeros inserted at 16 move the bank to 8 +
        // length; e.g. length 62 inserts 54 zeros and the bank lands at 70, length 9 inserts one
        // and it lands at 17.
        auto bytes = withBigEndian32 (4, length);
        bytes.insert (bytes.begin() + bank, length - 8, 0);
        return bytes;
    }

    // Overwrites the trailer's 8-byte size little-endian, low byte first; at() keeps the writes
    // inside the vector.
    Bytes withTrailerSize (uint64 size) const
    {
        auto bytes = a;

        for (size_t i = 0; i < 8; ++i)
            bytes.at (trailerSizeField() + i) = (unsigned char) (size >> (8 * i));

        return bytes;
    }

    /** The state with its private tree replaced, sizes kept consistent. */
    Bytes withPrivateTree (const Bytes& tree) const
    {
        // Rebuilds the chunk from a's processor bytes, then the 8 zero bytes, the new tree, its
        // little-endian size and the marker, so the trailer stays consistent with the tree it
        // describes.
        Bytes chunkBytes (a.begin() + (long) chunk, a.begin() + (long) (chunk + processorBytes()));
        append (chunkBytes, Bytes (8, 0));
        append (chunkBytes, tree);

        for (size_t i = 0; i < 8; ++i)
            chunkBytes.push_back ((unsigned char) ((uint64) tree.size() >> (8 * i)));

        append (chunkBytes, text ("JUCEPrivateData"));

        // a's bytes up to where the chunk starts, so the header and bank fields are kept and only
        // the chunk size needs rewriting.
        Bytes bytes (a.begin(), a.begin() + (long) chunk);
        const auto size = (uint32) chunkBytes.size();

        // The chunk size is written big-endian at 172 so the bank announces exactly the rebuilt
        // chunk.
        for (int i = 0; i < 4; ++i)
            bytes[chunkSizeField + (size_t) i] = (unsigned char) (size >> (24 - 8 * i));

        append (bytes, chunkBytes);
        return bytes;
    }

    // One chunk-list entry of a preset file; id is written as its characters with no terminator,
    // offset and size as 8 little-endian bytes each.
    struct PresetEntry
    {
        const char* id;
        int64 offset, size;
    };

    /** A .vstpreset file holding `a` at offset 48 (after `padding` bytes more), then the chunk list. */
    Bytes presetFile (const std::vector<PresetEntry>& entries, int64 listOffset = -1, int32 entryCount = -1,
                      size_t padding = 0) const
    {
        // The file header is "VST3", a 4-byte version, 32 characters of '0' and the 8-byte list
        // offset, 48 bytes in all, which is why the state starts at 48 plus any padding.
        Bytes file = text ("VST3");
        append (file, { 1, 0, 0, 0 });
        append (file, Bytes (32, '0'));
        // With a 600-byte state and no padding the list begins at 648; a listOffset of zero or
        // more replaces this value, and -1 keeps it.
        const auto list = (int64) (48 + padding + a.size());
        appendLittle (file, (uint64) (listOffset >= 0 ? listOffset : list), 8);
        append (file, Bytes (padding, 0));
        append (file, a);
        append (file, text ("List"));
        // An entryCount below zero means the real number of entries; a larger count lets a list
        // claim entries it does not hold.
        appendLittle (file, (uint64) (entryCount >= 0 ? entryCount : (int32) entries.size()), 4);

        for (const auto& e : entries)
        {
            append (file, text (e.id));
            appendLittle (file, (uint64) e.offset, 8);
            appendLittle (file, (uint64) e.size, 8);
        }

        return file;
    }

    // Only the characters are copied, with no terminating zero.
    static Bytes text (const char* s) { return Bytes (s, s + std::strlen (s)); }
    static void append (Bytes& to, const Bytes& more) { to.insert (to.end(), more.begin(), more.end()); }

    // Appends the low bytes of value, least significant first; bytes is at most 8 in every call
    // here.
    static void appendLittle (Bytes& to, uint64 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            to.push_back ((unsigned char) (value >> (8 * i)));
    }

    /** A private tree "JUCEPrivateData" followed by `rest` as the tree's counts and contents. */
    static Bytes privateTree (const Bytes& rest)
    {
        auto tree = text ("JUCEPrivateData");
        tree.push_back (0);
        append (tree, rest);
        return tree;
    }

    // Declared before plugin, so the module is constructed first and destroyed last, outliving the
    // instance built from it.
    Module module;
    RawPlugin plugin { module };
    // Filled in SetUp; the helpers above all measure offsets on a.
    Bytes a, b;
};

TEST_F (DamagedStates, ValidStatesRestoreByteIdentically)
{
    // The fixture leaves the instance holding b, so this restore must move it back to a, and
    // saving again must give a's exact bytes.
    ASSERT_EQ (restore (plugin, a), kResultTrue);
    EXPECT_TRUE (near (valuesOf (plugin), aValues));
    EXPECT_EQ (stateOf (plugin), a);

    // Into a fresh instance too, and with the bypass and the power switch set.
    RawPlugin other { module };
    ASSERT_TRUE (other.isComplete());
    // A second instance restored from b must report b's values and save b byte for byte.
    ASSERT_EQ (restore (other, b), kResultTrue);
    EXPECT_TRUE (near (valuesOf (other), bValues));
    EXPECT_EQ (stateOf (other), b);

    // The first value turns the switch at index 0 off and the last turns bypass on; 0.123 and
    // 0.999 are values no default would produce.
    set (other, { 0.0, 0.123, 1.0, 0.0, 1.0, 0.999, 1.0 });
    const auto switchedOff = stateOf (other);
    // The first instance, holding a, must take this state and hand back exactly these bytes.
    ASSERT_EQ (restore (plugin, switchedOff), kResultTrue);
    EXPECT_EQ (stateOf (plugin), switchedOff);
}

TEST_F (DamagedStates, EverySingleBitFlipOfTheDefaultStateIsHandledSafely)
{
    int refused = 0;

    // One check per bit, so a 600-byte state runs 4800 restores.
    for (size_t bit = 0; bit < a.size() * 8; ++bit)
    {
        auto flipped = a;
        // Bit 13, for example, flips mask 0x20 in byte 1.
        flipped[bit / 8] ^= (unsigned char) (1u << (bit % 8));
        const auto byte = bit / 8;
        // The ranges are half-open: within (4, 8) covers bytes 4 to 7, the whole header-length
        // field.
        const auto within = [byte] (size_t from, size_t to) { return byte >= from && byte < to; };
        // Damage to the header length moves the bank away from where it is, damage to the bank's
        // magic words makes it no bank, the chunk size's sign bit makes it negative, and damage
        // to the high bytes of the private-data size makes it larger than the state.
        const bool mustBeRefused = within (4, 8) || within (bank, bank + 4) || within (bank + 8, bank + 12)
                                || bit == chunkSizeField * 8 + 7 || within (trailerSizeField() + 3, trailerSizeField() + 8);
        // The trailer's byte 3 holds bits 24 to 31 of the size, so any flip there adds at least
        // 16,777,216, far beyond the state; the chunk size is big-endian, so bit 7 of its first
        // byte is its sign.
        const auto expect = mustBeRefused ? Expect::refused : Expect::safe;

        // A safe flip may still be refused; only refusals are counted, whatever was expected.
        if (check (flipped, expect, "bit " + std::to_string (bit)) != kResultTrue)
            ++refused;

        // Stops at the first failing bit so one broken rule does not print thousands of failures.
        if (testing::Test::HasFailure())
            return;
    }

    // The bits that must be refused alone number 137 (twelve header and magic bytes, one sign bit,
    // five size bytes), so this count is reached whenever those refusals hold.
    EXPECT_GT (refused, 32);
}

TEST_F (DamagedStates, CraftedEnvelopesAndTrailersAreRefusedOrReadSafely)
{
    // The crafted cases assume the bank magic sits right after the 16-byte header; this fails
    // first if the layout moves.
    ASSERT_EQ (juce::ByteOrder::bigEndianInt (a.data() + bank), juce::ByteOrder::bigEndianInt ("CcnK"));
    // The trailer arithmetic must add up to the whole state, or every offset below would be off.
    ASSERT_EQ (processorBytes() + chunk + 8 + privateTreeSize() + 8 + 15, a.size());

    // Wraps a brace list of bytes into a private tree with the marker and its zero in front.
    const auto treeOf = [] (std::initializer_list<unsigned char> rest) { return privateTree (Bytes (rest)); };

    // 100,000 repetitions of five bytes, half a megabyte of nesting, to test how deep a tree
    // reader goes.
    Bytes deepTree;
    for (int i = 0; i < 100000; ++i)
        append (deepTree, { 'a', 0, 0, 1, 1 }); // a child with no properties and one child, again

    // Each case names the damage, the bytes and the expectation; some damaged sizes are expected
    // to be applied, such as a chunk size of 0x7fffffff or a bank with no header in front.
    const struct
    {
        const char* what;
        Bytes state;
        Expect expect;
    } cases[] = {
        { "an empty state", {}, Expect::refused },
        { "one byte", { 'V' }, Expect::safe },
        { "the VstW magic alone", text ("VstW"), Expect::refused },
        { "a VstW header of seven bytes", Bytes (a.begin(), a.begin() + 7), Expect::refused },
        { "a VstW header without a bank", Bytes (a.begin(), a.begin() + 16), Expect::refused },
        { "a bank shorter than its header", Bytes (a.begin(), a.begin() + 16 + 100), Expect::refused },
        { "a bank header with no chunk", Bytes (a.begin(), a.begin() + (long) chunk), Expect::safe },
        { "a bare bank shorter than its header", Bytes (a.begin() + bank, a.begin() + bank + 159), Expect::refused },
        { "a bare bank", Bytes (a.begin() + bank, a.end()), Expect::applied },
        { "a negative chunk size", withBigEndian32 (chunkSizeField, 0xffffffff), Expect::refused },
        { "the most negative chunk size", withBigEndian32 (chunkSizeField, 0x80000000), Expect::refused },
        { "a chunk size beyond the data", withBigEndian32 (chunkSizeField, 0x7fffffff), Expect::applied },
        { "a chunk size cutting into the trailer", withBigEndian32 (chunkSizeField, (uint32) processorBytes() + 4), Expect::safe },
        { "a header length beyond the data", withBigEndian32 (4, 0x7fffffff), Expect::refused },
        { "a header of 62 bytes, the bank at an offset no multiple of four", withHeaderLength (62), Expect::applied },
        { "a header of 9 bytes, the bank at an odd offset", withHeaderLength (9), Expect::applied },
        { "a header length wrapping to the start", withBigEndian32 (4, 0xfffffff8), Expect::refused },
        { "a negative header length", withBigEndian32 (4, 0xfffffff0), Expect::refused },
        { "a wrong bank magic", withBigEndian32 (bank, juce::ByteOrder::bigEndianInt ("CcnX")), Expect::refused },
        { "a wrong bank type", withBigEndian32 (bank + 8, juce::ByteOrder::bigEndianInt ("FxCk")), Expect::refused },
        { "a negative private-data size", withTrailerSize (~(uint64) 0), Expect::refused },
        { "a private-data size of billions", withTrailerSize ((uint64) 3 << 30), Expect::refused },
        { "a private-data size of the whole chunk", withTrailerSize (a.size() - chunk), Expect::refused },
        { "a private-data size leaving no room for the leading zero", withTrailerSize (a.size() - chunk - 30), Expect::refused },
        { "a private-data size of zero", withTrailerSize (0), Expect::safe },
        { "a private tree claiming billions of properties", withPrivateTree (treeOf ({ 0x04, 0xff, 0xff, 0xff, 0x7f })), Expect::refused },
        { "a private tree claiming a property count past int", withPrivateTree (treeOf ({ 0x84, 0, 0, 0, 0x80 })), Expect::refused },
        { "a private tree claiming billions of children", withPrivateTree (treeOf ({ 0, 0x04, 0xff, 0xff, 0xff, 0x7f })), Expect::refused },
        { "a private tree nested a hundred thousand deep", withPrivateTree (privateTree ([&] { Bytes r { 0, 1, 1 }; append (r, deepTree); return r; }())), Expect::refused },
        { "a private array of billions", withPrivateTree (treeOf ({ 1, 1, 'B', 'y', 'p', 'a', 's', 's', 0, 1, 2, 7, 0x04, 0xff, 0xff, 0xff, 0x7f, 0 })), Expect::refused },
        { "a private string longer than the tree", withPrivateTree (treeOf ({ 1, 1, 'B', 0, 0x02, 0xff, 0x7f, 5, 'x', 0 })), Expect::refused },
        { "a private property without a name", withPrivateTree (treeOf ({ 1, 1, 0, 1, 2, 0 })), Expect::refused },
        { "a private compressed int of nine bytes", withPrivateTree (treeOf ({ 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9 })), Expect::refused },
        { "a private tree switching the bypass on", withPrivateTree (treeOf ({ 1, 1, 'B', 'y', 'p', 'a', 's', 's', 0, 1, 1, 2, 0 })), Expect::safe },
        { "a preset file holding the state", presetFile ({ { "Info", 0, 0 }, { "Comp", 48, (int64) a.size() } }), Expect::applied },
        { "a preset file holding the state at an odd offset", presetFile ({ { "Comp", 51, (int64) a.size() } }, -1, -1, 3), Expect::applied },
        { "a preset file whose list lies beyond it", presetFile ({ { "Comp", 48, (int64) a.size() } }, 1 << 20), Expect::refused },
        { "a preset file whose list offset is negative", presetFile ({ { "Comp", 48, (int64) a.size() } }, 0xfffffff0), Expect::refused },
        { "a preset file whose list runs past it", presetFile ({ { "Comp", 48, (int64) a.size() } }, -1, 1000), Expect::refused },
        { "a preset file whose chunk lies beyond it", presetFile ({ { "Comp", 1 << 20, (int64) a.size() } }), Expect::refused },
        { "a preset file whose chunk lies before it", presetFile ({ { "Comp", -1000, 1048 } }), Expect::refused },
        { "a preset file whose chunk is longer than it", presetFile ({ { "Comp", 48, 1 << 20 } }), Expect::refused },
        { "a preset file whose chunk size is negative", presetFile ({ { "Comp", 48, -1 } }), Expect::refused },
        { "a preset file whose chunk is no VstW block", presetFile ({ { "Comp", 48 + 16, (int64) a.size() - 16 } }), Expect::refused },
        { "a preset file with the state twice", presetFile ({ { "Comp", 48, (int64) a.size() }, { "Comp", 48, (int64) a.size() } }), Expect::refused },
        { "a preset file without entries", presetFile ({}), Expect::safe },
        { "a short preset header", text ("VST3 and no more"), Expect::safe },
    };

    // The results are not used; check does all the judging.
    for (const auto& c : cases)
        check (c.state, c.expect, c.what);
}

TEST_F (DamagedStates, KeptStatesAreRefusedOrReadSafely)
{
    // The folder comes from the build as QUILVEN_STATE_CASES_DIR.
    const juce::File folder { QUILVEN_STATE_CASES_DIR };
    // Only files directly in the folder whose names end in .bin are loaded, with no recursion.
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.bin");
    // An empty or wrong folder fails here instead of passing with nothing checked.
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        const auto* data = static_cast<const unsigned char*> (block.getData());
        // The name alone decides the expectation: a .refused.bin file must be refused, any other
        // only handled safely.
        const bool mustBeRefused = file.getFileName().endsWith (".refused.bin");
        check (Bytes (data, data + block.getSize()), mustBeRefused ? Expect::refused : Expect::safe,
               file.getFileName().toStdString());
    }
}

TEST_F (DamagedStates, StatesBeyondSixteenMegabytesAreRefused)
{
    auto huge = a;
    // a padded with zeros to 16,777,217 bytes, one past 16 MB.
    huge.resize ((16u << 20) + 1, 0);
    check (huge, Expect::refused, "16 MB and one byte");
}

TEST_F (DamagedStates, TheControllerRefusesWhatTheComponentRefuses)
{
    // The controller alone, handed damaged bytes, keeps reporting what the processor holds.
    auto damaged = withTrailerSize (~(uint64) 0);
    // The controller alone receives a state whose trailer claims a size with every bit set.
    MemoryStream stream (damaged.data(), (TSize) damaged.size());
    const auto before = valuesOf (plugin);
    // It must refuse and keep its values, since they mirror the processor, which holds something
    // else.
    EXPECT_NE (plugin.controller->setComponentState (&stream), kResultTrue);
    EXPECT_EQ (valuesOf (plugin), before);

    // Its own state it neither keeps nor reads.
    MemoryStream garbage;
    // The damaged bytes are written into a growing stream and rewound, so the controller reads
    // them from the start.
    garbage.write (damaged.data(), (int32) damaged.size(), nullptr);
    garbage.seek (0, IBStream::kIBSeekSet, nullptr);
    // The result is not checked; only the values afterwards must be unchanged.
    plugin.controller->setState (&garbage);
    EXPECT_EQ (valuesOf (plugin), before);
}

//==============================================================================
class HostBoundary : public ::testing::Test
{
protected:
    // Returns nullptr when the instance is incomplete or will not start, so callers check for null
    // before going on.
    static std::unique_ptr<RawPlugin> started (Module& module, double rate, int32 maxBlock)
    {
        auto plugin = std::make_unique<RawPlugin> (module);

        if (! plugin->isComplete() || ! plugin->start (rate, maxBlock))
            return nullptr;

        return plugin;
    }

    // Compares raw bits, so NaNs with equal bits match while 0.0 and -0.0 do not; both channels
    // always have the same length in StereoAudio, so only left's length is compared.
    static bool identical (const StereoAudio& x, const StereoAudio& y)
    {
        return x.left.size() == y.left.size()
            && std::memcmp (x.left.data(), y.left.data(), x.left.size() * sizeof (float)) == 0
            && std::memcmp (x.right.data(), y.right.data(), x.right.size() * sizeof (float)) == 0;
    }

    Module module;
};

TEST_F (HostBoundary, NonsensicalSetupsAreRefusedWithoutTouchingTheInstance)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    const struct
    {
        double rate;
        int32 maxBlock;
    } setups[] = { { 0.0, 512 }, { -48000.0, 512 }, { nan, 512 }, { inf, 512 }, { -inf, 512 },
                   { 500.0, 512 }, { 48000.0, 0 }, { 48000.0, -1 }, { 48000.0, std::numeric_limits<int32>::min() } };

    // A well-started instance processes 2048 samples as eight 256-sample blocks; every instance
    // below must produce exactly this.
    auto reference = started (module, 48000.0, 256);
    ASSERT_NE (reference, nullptr);
    StereoAudio expected (2048);
    for (int32 start = 0; start < 2048; start += 256)
        expected.process (*reference, start, 256, nullptr);

    for (const auto& s : setups)
    {
        // A fresh instance per set-up, so one refusal cannot affect the next.
        RawPlugin plugin { module };
        ASSERT_TRUE (plugin.isComplete());
        // Buses are activated by hand instead of calling start, so the bad set-up can be tried
        // between the good set-up and activation.
        plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::ProcessSetup good { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
        // The good set-up goes first; a refused bad one must leave it in force.
        ASSERT_EQ (plugin.processor->setupProcessing (good), kResultTrue);

        Vst::ProcessSetup bad { Vst::kRealtime, Vst::kSample32, s.maxBlock, s.rate };
        EXPECT_NE (plugin.processor->setupProcessing (bad), kResultTrue) << s.rate << " Hz, " << s.maxBlock;

        ASSERT_EQ (plugin.component->setActive (true), kResultOk);
        plugin.active = true;
        plugin.processor->setProcessing (true);
        StereoAudio audio (2048);
        for (int32 start = 0; start < 2048; start += 256)
            audio.process (plugin, start, 256, nullptr);

        // Bit-identical output shows the instance still runs at 48 kHz with 256-sample blocks
        // after the refusal.
        EXPECT_TRUE (identical (audio, expected)) << s.rate << " Hz, " << s.maxBlock;
    }
}

TEST_F (HostBoundary, BlocksLongerThanPreparedAreProcessedInPreparedPieces)
{
    const struct
    {
        int32 hostMaximum, preparedPiece, block;
    } cases[] = { { 256, 256, 1000 }, { 256, 256, 256 }, { 64, 64, 4097 }, { 1 << 20, 1 << 16, 70000 } };

    for (const auto& c : cases)
    {
        auto guarded = started (module, 48000.0, c.hostMaximum);
        auto reference = started (module, 48000.0, c.preparedPiece);
        ASSERT_NE (guarded, nullptr);
        ASSERT_NE (reference, nullptr);

        // Automation across the whole block, some of it outside it.
        const std::vector<std::tuple<Vst::ParamID, int32, double>> points {
            { parameterIds[2], -5, 0.2 }, { parameterIds[2], c.block / 3, 0.6 }, { parameterIds[5], c.block / 2, 0.7 },
            { parameterIds[2], c.block - 1, 0.9 }, { parameterIds[4], c.block + 10, 0.5 },
        };

        TestChanges all;
        for (auto [id, offset, value] : points)
            all.add (id, offset, value);

        StereoAudio longBlock (c.block);
        // The guarded instance gets the whole block and every point in one call.
        EXPECT_EQ (longBlock.process (*guarded, 0, c.block, &all), kResultTrue);

        StereoAudio pieces (c.block);

        for (int32 start = 0; start < c.block; start += c.preparedPiece)
        {
            // The last piece is shorter; e.g. for 1000 samples in pieces of 256, the last starts
            // at 768 and is 232 long.
            const int32 length = std::min (c.preparedPiece, c.block - start);
            // first and last decide where the out-of-range points go.
            const bool first = start == 0, last = start + length == c.block;
            TestChanges inPiece;

            for (auto [id, offset, value] : points)
                if ((first || offset >= start) && (last || offset < start + length))
                    inPiece.add (id, std::clamp (offset - start, 0, length - 1), value);

            pieces.process (*reference, start, length, &inPiece);
        }

        EXPECT_TRUE (longBlock.isFinite());
        EXPECT_TRUE (identical (longBlock, pieces)) << c.block << " samples against pieces of " << c.preparedPiece;
        // Beyond the audio, both instances must end with the same parameter values.
        EXPECT_EQ (processorValuesOf (*guarded), processorValuesOf (*reference));
    }
}

TEST_F (HostBoundary, MalformedProcessCallsAreRefusedAndLeaveBuffersAndParametersAlone)
{
    auto plugin = started (module, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    // The processor's values before the malformed calls, which every case must leave as they are.
    const auto before = processorValuesOf (*plugin);

    const struct
    {
        const char* what;
        int32 numSamples, numInputs, inputChannels;
        bool inputArray;
    } cases[] = {
        { "a negative sample count", -1, 1, 2, true },
        { "the most negative sample count", std::numeric_limits<int32>::min(), 1, 2, true },
        { "a negative bus count", 64, -1, 2, true },
        { "buses without their array", 64, 1, 2, false },
        { "a negative channel count", 64, 1, -2, true },
    };

    for (const auto& c : cases)
    {
        StereoAudio audio (256);
        // A copy to compare the buffers against after the refused call.
        const auto untouched = audio;
        float* channels[] = { audio.left.data(), audio.right.data() };
        Vst::AudioBusBuffers input, output;
        input.numChannels = c.inputChannels;
        output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels;

        TestChanges changes;
        // A change to 0.95 rides along with each malformed call, so a call that refused the audio
        // but took the change would show in the values.
        changes.add (parameterIds[2], 0, 0.95);

        Vst::ProcessData data;
        data.numSamples = c.numSamples;
        data.numInputs = c.numInputs;
        data.numOutputs = 1;
        data.inputs = c.inputArray ? &input : nullptr;
        data.outputs = &output;
        data.inputParameterChanges = &changes;

        // Each case must be refused, must leave the buffers bit for bit, and must not apply the
        // queued change.
        EXPECT_NE (plugin->processor->process (data), kResultTrue) << c.what;
        EXPECT_TRUE (identical (audio, untouched)) << c.what;
        EXPECT_EQ (processorValuesOf (*plugin), before) << c.what;
    }

    // Bus arrangements counted but not passed, on an instance not yet active.
    RawPlugin inactive { module };
    ASSERT_TRUE (inactive.isComplete());
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    // One input bus is claimed with no array; then one output bus with no array; both must be
    // refused, while a proper stereo pair is accepted.
    EXPECT_NE (inactive.processor->setBusArrangements (nullptr, 1, &stereo, 1), kResultTrue);
    EXPECT_NE (inactive.processor->setBusArrangements (&stereo, 1, nullptr, 1), kResultTrue);
    EXPECT_EQ (inactive.processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
}

/** Every normalised value the host can send, through the controller and through a parameter
    queue, for every parameter the controller lists: what the processor then uses and what the
    controller reports back agree, and follow the knob or switch rule. */
TEST_F (HostBoundary, NormalisedValuesFromTheHostAreTakenByOneRuleEverywhere)
{
    auto plugin = started (module, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // NaNs of both signs, values above and below the range, both infinities and 1e300, with 0.25
    // as the one in-range value.
    const double sent[] = { nan, -nan, 1.5, -0.5, inf, -inf, 1e300, 0.25 };

    const auto parameterCount = plugin->controller->getParameterCount();
    // The tests below assume exactly seven parameters, matching parameterIds.
    ASSERT_EQ (parameterCount, 7);

    // Indexes just below, just past and far below the valid range must all be refused.
    for (const int32 outside : { -1, parameterCount, std::numeric_limits<int32>::min() })
    {
        Vst::ParameterInfo info {};
        EXPECT_NE (plugin->controller->getParameterInfo (outside, info), kResultTrue) << outside;
    }

    for (int32 index = 0; index < parameterCount; ++index)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (plugin->controller->getParameterInfo (index, info), kResultOk);
        // A parameter with one step is treated as a switch; every other parameter as a knob.
        const bool isSwitch = info.stepCount == 1;

        for (const double start : { 0.0, 1.0 })
        {
            for (const double value : sent)
            {
                // NaN leaves a switch where it was and sends a knob to 0; anything else is
                // clamped, so 1.5, inf and 1e300 give 1 and -0.5 and -inf give 0.
                const auto expected = std::isnan (value) ? (isSwitch ? start : 0.0) : std::clamp (value, 0.0, 1.0);
                const auto what = "parameter " + std::to_string (index) + " from " + std::to_string (start)
                                + " sent " + std::to_string (value);

                // Through the controller.
                plugin->controller->setParamNormalized (info.id, start);
                // Setting start first makes the NaN rule visible for switches: from 1.0 they must
                // stay at 1.0, not fall to 0.
                plugin->controller->setParamNormalized (info.id, value);
                const auto reported = plugin->controller->getParamNormalized (info.id);
                // Indexed by the controller's parameter index, relying on it matching the order of
                // parameterIds.
                const auto used = processorValuesOf (*plugin)[(size_t) index];
                EXPECT_EQ (reported, expected) << what << " (controller)";
                // Exact equality: the processor must use the very value the controller reports.
                EXPECT_EQ (used, reported) << what << " (controller)";

                // Through a parameter queue.
                plugin->controller->setParamNormalized (info.id, start);
                TestChanges changes;
                // The first point sets start at sample 0, so the queue itself fixes the prior
                // value before the tested one arrives at sample 10.
                changes.add (info.id, 0, start);
                changes.add (info.id, 10, value);
                StereoAudio audio (64);
                EXPECT_EQ (audio.process (*plugin, 0, 64, &changes), kResultTrue);
                EXPECT_TRUE (audio.isFinite()) << what;
                // After the block the last point in the queue decides, so the processor must hold
                // the expected value for it.
                EXPECT_EQ (processorValuesOf (*plugin)[(size_t) index], expected) << what << " (queue)";
            }
        }

        // Back to the default so the next parameter starts from the state the instance reported at
        // first.
        plugin->controller->setParamNormalized (info.id, info.defaultNormalizedValue);
    }
}

//==============================================================================
TEST_F (HostBoundary, HostsGetOnlyTheGuardedObjectsThroughEveryInterface)
{
    RawPlugin plugin { module };
    ASSERT_TRUE (plugin.isComplete());

    // Asks an object for FUnknown and returns that pointer as its identity; it drops one reference
    // on the object and the one just gained, so the caller must have added a reference before
    // calling.
    const auto identity = [] (FUnknown* object)
    {
        FUnknown* unknown = nullptr;
        object->queryInterface (FUnknown::iid, reinterpret_cast<void**> (&unknown));
        object->release();
        unknown->release();
        return unknown;
    };

    // Asks for iid, expects success, then reduces the answer to its identity, which also releases
    // the reference the query added.
    const auto answers = [&] (FUnknown* object, const TUID iid, const char* name)
    {
        FUnknown* answer = nullptr;
        const auto result = object->queryInterface (iid, reinterpret_cast<void**> (&answer));
        EXPECT_EQ (result, kResultOk) << name;
        EXPECT_NE (answer, nullptr) << name;
        return answer != nullptr ? identity (answer) : nullptr;
    };

    // addRef first, because identity drops one reference on the object it is given.
    FUnknown* component = identity ((plugin.component->addRef(), plugin.component));
    FUnknown* controller = identity ((plugin.controller->addRef(), plugin.controller));

    const struct { const TUID& iid; const char* name; } componentInterfaces[] = {
        { FUnknown::iid, "FUnknown" }, { IPluginBase::iid, "IPluginBase" }, { Vst::IComponent::iid, "IComponent" },
        { Vst::IAudioProcessor::iid, "IAudioProcessor" }, { Vst::IUnitInfo::iid, "IUnitInfo" },
        { Vst::IConnectionPoint::iid, "IConnectionPoint" }, { Vst::IProcessContextRequirements::iid, "IProcessContextRequirements" },
    };

    // Each component interface must lead back to the same object the component itself is.
    for (const auto& i : componentInterfaces)
        EXPECT_EQ (answers (plugin.component, i.iid, i.name), component) << i.name;

    // The controller must answer each of these with its own object.
    const struct { const TUID& iid; const char* name; } controllerInterfaces[] = {
        { FUnknown::iid, "FUnknown" }, { IPluginBase::iid, "IPluginBase" }, { Vst::IEditController::iid, "IEditController" },
        { Vst::IEditController2::iid, "IEditController2" }, { Vst::IMidiMapping::iid, "IMidiMapping" },
        { Vst::IUnitInfo::iid, "IUnitInfo" }, { Vst::IConnectionPoint::iid, "IConnectionPoint" },
        { Vst::ChannelContext::IInfoListener::iid, "IInfoListener" }, { IDependent::iid, "IDependent" },
    };

    for (const auto& i : controllerInterfaces)
        EXPECT_EQ (answers (plugin.controller, i.iid, i.name), controller) << i.name;

    // Neither hands out the framework's object behind it, asked by its class ID, nor an interface
    // the framework's objects do not have.
    PClassInfo componentClass, controllerClass;
    // Class 0 of the factory is taken as the component and class 1 as the controller.
    ASSERT_EQ (module.factory->getClassInfo (0, &componentClass), kResultOk);
    ASSERT_EQ (module.factory->getClassInfo (1, &controllerClass), kResultOk);

    for (FUnknown* object : { component, controller })
    {
        // Both class IDs and an editing interface must be unknown to either object.
        for (const char* iid : { static_cast<const char*> (componentClass.cid), static_cast<const char*> (controllerClass.cid),
                                 static_cast<const char*> (Vst::IEditControllerHostEditing::iid.toTUID()) })
        {
            // Preset to a non-null value so the test sees the plug-in clear it on refusal.
            void* answer = reinterpret_cast<void*> (1);
            EXPECT_EQ (object->queryInterface (iid, &answer), kNoInterface);
            EXPECT_EQ (answer, nullptr);
        }
    }

    // Each reference handed out is counted on the guard.
    const auto count = plugin.component->addRef();
    Vst::IAudioProcessor* processor = nullptr;
    plugin.component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    // The processor interface counts on the component's own counter: after the addRef above it
    // held count, the query added one and this addRef another, so count + 2.
    EXPECT_EQ (processor->addRef(), count + 2);
    // After this release the count is count + 1, the reference from the query.
    EXPECT_EQ (processor->release(), count + 1);
    processor->release();
    // The query's reference and the test's own addRef are gone, so count - 1 remains, the count
    // before the test's addRef.
    EXPECT_EQ (plugin.component->release(), count - 1);

    // The controller still opens the editor.
    IPlugView* view = plugin.controller->createView (Vst::ViewType::kEditor);
    // Creating the editor must still work through the controller.
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->isPlatformTypeSupported (quilven::test::viewPlatformType), kResultTrue);
    ViewRect size;
    EXPECT_EQ (view->getSize (&size), kResultOk);
    // The editor reports a 700 by 240 size.
    EXPECT_EQ (size.getWidth(), 700);
    EXPECT_EQ (size.getHeight(), 240);
    view->release();
}

/** A host's stand-in for the other side of a connection: it passes messages on and nothing else. */
struct ConnectionProxy final : Vst::IConnectionPoint
{
    // Holds the connection point that messages are passed to, without taking a reference.
    explicit ConnectionProxy (Vst::IConnectionPoint* destination) : peer (destination) {}

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Connecting and disconnecting the proxy does nothing; it only relays.
    tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultTrue; }
    tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultTrue; }
    // Every message received goes straight to the peer.
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return peer->notify (message); }

    Vst::IConnectionPoint* peer;
};

TEST_F (HostBoundary, ComponentAndControllerFindEachOtherThroughAHostsProxies)
{
    Vst::HostApplication host;
    // The instance is built so that the host, not the test's helper, is to connect the two sides.
    RawPlugin plugin { module, static_cast<Vst::IHostApplication*> (&host), RawPlugin::Connection::byTheHost };
    ASSERT_TRUE (plugin.isComplete());
    // With no connection yet the controller lists no parameters.
    EXPECT_EQ (plugin.controller->getParameterCount(), 0) << "no processor before the connection";

    // toController relays to the controller's connection point and toComponent to the component's.
    ConnectionProxy toController { plugin.controllerConnection }, toComponent { plugin.componentConnection };
    // Each side is connected to the proxy for the other, as a host that relays messages would do.
    EXPECT_EQ (plugin.componentConnection->connect (&toController), kResultTrue);
    EXPECT_EQ (plugin.controllerConnection->connect (&toComponent), kResultTrue);

    // The controller's message reached the framework's component through its guard.
    ASSERT_EQ (plugin.controller->getParameterCount(), 7);
    EXPECT_EQ (plugin.controller->setParamNormalized (parameterIds[2], 0.25), kResultTrue);
    // 0.25 survives float storage exactly, so exact equality can be asked for.
    EXPECT_EQ (processorValuesOf (plugin)[2], 0.25);

    // Disconnected with the same proxies used to connect.
    plugin.controllerConnection->disconnect (&toComponent);
    plugin.componentConnection->disconnect (&toController);
}

//==============================================================================
// Hosts breaking the rules of the VST3 API: objects torn down out of order, forged messages,
// calls from several threads at once, queues and streams that claim more than they hold.

/** A host's message without an attribute list. */
struct MessageWithoutAttributes final : Vst::IMessage
{
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // A plain message ID, with no attribute list to go with it.
    FIDString PLUGIN_API getMessageID() override { return "TextMessage"; }
    void PLUGIN_API setMessageID (FIDString) override {}
    // The list is absent, so anything reading attributes must first check for null.
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }
};

/** Puts the bypass on or off at the start of a block and says whether the block came out as it
    went in, as a bypassed block does. */
bool processWithBypass (RawPlugin& plugin, double bypass)
{
    // A bypass change at sample 0, so the whole block is processed with the new bypass setting.
    TestChanges changes;
    changes.add (bypassId, 0, bypass);
    StereoAudio audio (256);
    // The unprocessed block, kept for comparison.
    const auto input = audio;
    EXPECT_EQ (audio.process (plugin, 0, 256, &changes), kResultTrue);
    EXPECT_TRUE (audio.isFinite());
    // Exact equality: a bypassed block must come out sample for sample as it went in.
    return audio.left == input.left && audio.right == input.right;
}

TEST_F (HostBoundary, AControllerTornDownBeforeItsComponentIsNeverCalledAgain)
{
    // Both the test's direct connection and one made through host proxies.
    for (const auto connection : { RawPlugin::Connection::direct, RawPlugin::Connection::byTheHost })
    {
        Vst::HostApplication host;
        RawPlugin plugin { module, static_cast<Vst::IHostApplication*> (&host), connection };
        ASSERT_TRUE (plugin.isComplete());
        // The proxies are built in both modes but only used when the host does the connecting.
        ConnectionProxy toController { plugin.controllerConnection }, toComponent { plugin.componentConnection };

        // Only here does the test connect the two sides itself, through the proxies.
        if (connection == RawPlugin::Connection::byTheHost)
        {
            plugin.componentConnection->connect (&toController);
            plugin.controllerConnection->connect (&toComponent);
        }

        // The two sides must be paired before the test goes on.
        ASSERT_EQ (plugin.controller->getParameterCount(), 7);
        ASSERT_TRUE (plugin.start (48000.0, 256));
        // Bypass on must pass the block through untouched.
        EXPECT_TRUE (processWithBypass (plugin, 1.0));
        // A state saved while bypassed, restored later with no controller left.
        auto bypassedState = stateOf (plugin);

        // The controller goes, as a host tearing down its editing side first lets it go.
        plugin.componentConnection->disconnect (connection == RawPlugin::Connection::direct ? plugin.controllerConnection : &toController);
        plugin.controllerConnection->disconnect (connection == RawPlugin::Connection::direct ? plugin.componentConnection : &toComponent);
        plugin.connectedDirectly = false;
        // terminate must succeed before the controller's references are released.
        EXPECT_EQ (plugin.controller->terminate(), kResultOk);
        plugin.controllerConnection->release();
        plugin.controller->release();
        plugin.controllerConnection = nullptr;
        plugin.controller = nullptr;

        // Bypass changes through automation and through a restored state still reach the component.
        EXPECT_FALSE (processWithBypass (plugin, 0.0));
        EXPECT_TRUE (processWithBypass (plugin, 1.0));
        EXPECT_FALSE (processWithBypass (plugin, 0.0));
        // The bypassed state goes straight to the component, since there is no controller left to
        // receive it.
        MemoryStream state (bypassedState.data(), (TSize) bypassedState.size());
        EXPECT_EQ (plugin.component->setState (&state), kResultTrue);
        // The restored state must turn bypass back on.
        EXPECT_TRUE (processWithBypass (plugin, 1.0));
    }
}

TEST_F (HostBoundary, ConnectionMessagesNamingNoControllerOrCarryingNothingAreRefused)
{
    Vst::HostApplication host;
    RawPlugin plugin { module, static_cast<Vst::IHostApplication*> (&host), RawPlugin::Connection::byTheHost };
    ASSERT_TRUE (plugin.isComplete());

    // Forged values: an arbitrary number, -1, the component's own address and the host's address.
    for (const int64 forged : { (int64) 0x1234, (int64) -1, (int64) reinterpret_cast<std::intptr_t> (plugin.component),
                                (int64) reinterpret_cast<std::intptr_t> (&host) })
    {
        Vst::HostMessage message;
        // The message ID and attribute name a controller would use, carrying a value that names no
        // controller.
        message.setMessageID ("JuceVST3EditController");
        message.getAttributes()->setInt ("JuceVST3EditController", forged);
        // Each forged message must be refused.
        EXPECT_NE (plugin.componentConnection->notify (&message), kResultTrue) << forged;
    }

    // A message with no attribute list must be refused by both sides; so must no message at all.
    MessageWithoutAttributes empty;
    EXPECT_NE (plugin.componentConnection->notify (&empty), kResultTrue);
    EXPECT_NE (plugin.controllerConnection->notify (&empty), kResultTrue);
    EXPECT_NE (plugin.componentConnection->notify (nullptr), kResultTrue);

    // The controller's own message still pairs the two.
    ConnectionProxy toController { plugin.controllerConnection }, toComponent { plugin.componentConnection };
    plugin.componentConnection->connect (&toController);
    plugin.controllerConnection->connect (&toComponent);
    // Seven parameters show the controller found the component.
    EXPECT_EQ (plugin.controller->getParameterCount(), 7);
    plugin.controllerConnection->disconnect (&toComponent);
    plugin.componentConnection->disconnect (&toController);
}

/** What a process call left in its buffers: processed audio when it succeeded, silence when the
    plug-in refused it. */
bool leftAsPromised (tresult result, const StereoAudio& audio)
{
    const auto silent = [] (const std::vector<float>& channel)
    {
        return std::all_of (channel.begin(), channel.end(), [] (float v) { return v == 0.0f; });
    };

    // A successful call must leave finite audio; a refused one must leave every sample exactly
    // zero, so a partly written block fails either way.
    return result == kResultTrue ? audio.isFinite() : silent (audio.left) && silent (audio.right);
}

TEST_F (HostBoundary, ProcessCallsFromTwoThreadsAtOnceGetAudioOrSilence)
{
    auto plugin = started (module, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    // Counts blocks from both threads that left neither finite audio nor silence.
    std::atomic<int> broken { 0 };

    const auto audioThread = [&]
    {
        for (int block = 0; block < 3000; ++block)
        {
            // Each block gets its own seed, so consecutive blocks differ.
            StereoAudio audio (256, (unsigned) block);
            TestChanges changes;
            // Block 1234, for example, sets the amount to 0.4 at sample 210.
            changes.add (parameterIds[2], block % 256, (block % 10) / 10.0);
            const auto result = audio.process (*plugin, 0, 256, &changes);

            if (! leftAsPromised (result, audio))
                ++broken;
        }
    };

    // The same loop runs on a second thread and on this one at once, so the two call process on
    // one instance at the same time.
    std::thread other (audioThread);
    audioThread();
    other.join();
    EXPECT_EQ (broken, 0);
}

TEST_F (HostBoundary, SetUpAndActivationWhileAnotherThreadProcessesNeverCorruptTheInstance)
{
    auto plugin = started (module, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    std::atomic<bool> done { false };
    std::atomic<int> broken { 0 }, blocks { 0 };

    std::thread audioThread ([&]
    {
        // Runs until told to stop, counting every block it processes.
        for (unsigned block = 0; ! done; ++block, ++blocks)
        {
            StereoAudio audio (256, block);
            audio.process (*plugin, 0, 256, nullptr);

            if (! audio.isFinite())
                ++broken;
        }
    });

    // At least 300 rounds, and more until the audio thread has processed 3000 blocks, so there is
    // enough overlap even on slow machines.
    for (int round = 0; round < 300 || blocks < 3000; ++round)
    {
        // The maximum block alternates between 128 and 256 and the rate is 44.1 kHz every third
        // round; round 3 gives 256 samples at 44.1 kHz.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 128 + 128 * (round % 2), round % 3 == 0 ? 44100.0 : 48000.0 };
        // Set-up changes are made while inactive, so each round deactivates, sets up and
        // reactivates in that order.
        EXPECT_EQ (plugin->component->setActive (false), kResultOk);
        EXPECT_EQ (plugin->processor->setupProcessing (setup), kResultTrue);
        EXPECT_EQ (plugin->component->setActive (true), kResultOk);
    }

    // Stops the audio thread only after the loop, so processing overlaps every round.
    done = true;
    audioThread.join();
    EXPECT_EQ (broken, 0);
    // After all the switching, one more block must still be finite.
    EXPECT_TRUE (audioIsFinite (*plugin));
}

/** A queue that claims far more points than it holds, counting what is asked of it. */
struct ClaimingQueue final : Vst::IParamValueQueue
{
    explicit ClaimingQueue (Vst::ParamID queueId) : id (queueId) {}

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    // Claims the largest int32 as its point count while holding a single point.
    int32 PLUGIN_API getPointCount() override { return std::numeric_limits<int32>::max(); }

    // Counts every request; only index 0 answers, with 0.9 at sample 0, and every other index is
    // refused.
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        ++asked;

        if (index != 0)
            return kResultFalse;

        offset = 0;
        value = 0.9;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id;
    // The number of getPoint calls the plug-in made during one process call.
    long asked = 0;
};

struct OneQueue final : Vst::IParameterChanges
{
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Exactly one queue, the claiming one, at index 0.
    int32 PLUGIN_API getParameterCount() override { return 1; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index == 0 ? &queue : nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    // The queue addresses the amount parameter, so the plug-in has reason to read it.
    ClaimingQueue queue { hostParameterId ("dbAmount") };
};

TEST_F (HostBoundary, AQueueClaimingBillionsOfPointsCostsNoMoreThanTheBlock)
{
    for (const int32 block : { 256, 1000 })
    {
        // A fresh instance for each block size, so the counts do not accumulate.
        auto plugin = started (module, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        OneQueue changes;
        StereoAudio audio (block);
        EXPECT_EQ (audio.process (*plugin, 0, block, &changes), kResultTrue);
        // The bound below is 4 × (32 + 256) = 1152 calls, well below the two billion points
        // claimed.
        EXPECT_TRUE (audio.isFinite());
        // Bisection over 2^31 points per piece, and a look back no longer than the piece.
        EXPECT_LT (changes.queue.asked, 4 * (32 + 256)) << block << " samples";
    }
}

TEST_F (HostBoundary, TheHostsChangeIsTakenHoweverManyQueuesComeBeforeIt)
{
    auto plugin = started (module, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    for (const int32 block : { 256, 1000 })
    {
        TestChanges changes;

        // A hundred queues for IDs the plug-in does not have, all ahead of the real one.
        for (Vst::ParamID unknown = 1; unknown <= 100; ++unknown)
            changes.add (unknown, 0, 0.5);

        // A different value for each block size, so the second round cannot pass on the first
        // round's value; both are exact in float.
        const double amount = block == 256 ? 1.0 : 0.25;
        changes.add (parameterIds[2], 0, amount);
        StereoAudio audio (block);
        EXPECT_EQ (audio.process (*plugin, 0, block, &changes), kResultTrue);
        // The amount must be taken despite the hundred unknown queues before it.
        EXPECT_EQ (processorValuesOf (*plugin)[2], amount) << block << " samples";
    }
}

TEST_F (DamagedStates, AMegabyteStateReadOneByteAtATimeIsRestored)
{
    // The processor's bytes of b, its settings element after a megabyte of blanks, in a's envelope.
    const auto* processor = b.data() + chunk;
    // The processor's bytes start with 4 bytes, then a little-endian length at offset 4, then that
    // many bytes of text read from offset 8.
    const std::string xml (processor + 8, processor + 8 + juce::ByteOrder::littleEndianInt (processor + 4));
    const auto element = xml.find ("<MYPLUGINSETTINGS");
    ASSERT_NE (element, std::string::npos);
    // 1,048,576 spaces inserted before the settings element, which is then kept unchanged.
    const auto spaced = xml.substr (0, element) + std::string (1 << 20, ' ') + xml.substr (element);

    // A 4-byte tag, the little-endian text length, the text and a trailing zero that the length
    // does not count.
    Bytes processorBytes = text ("VC2!");
    appendLittle (processorBytes, spaced.size(), 4);
    append (processorBytes, Bytes (spaced.begin(), spaced.end()));
    processorBytes.push_back (0);

    Bytes state (b.begin(), b.begin() + (long) chunk);
    append (state, processorBytes);
    // this-> reaches the member function, which the local vector of the same name hides; b's bytes
    // after its processor bytes, tree and trailer, are appended as they are.
    append (state, Bytes (b.begin() + (long) (chunk + this->processorBytes()), b.end()));
    // The chunk size counts everything from 176 to the end.
    const auto chunkSize = (uint32) (state.size() - chunk);

    for (int i = 0; i < 4; ++i)
        state[chunkSizeField + (size_t) i] = (unsigned char) (chunkSize >> (24 - 8 * i));

    // The instance holds a first, so ending with b's values shows the restore succeeded.
    ASSERT_EQ (restore (plugin, a), kResultTrue);
    TrickleStream trickle (state);
    EXPECT_EQ (plugin.component->setState (&trickle), kResultTrue);
    // The processor must hold b's values afterwards.
    EXPECT_TRUE (near (processorValuesOf (plugin), bValues));
}

TEST_F (HostBoundary, ABusWiderThanThePiecesCanHoldGetsSilenceAsInAPreparedBlock)
{
    auto plugin = started (module, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    // More channels on one bus than the plug-in processes; each must come out silent.
    constexpr int32 channelCount = 65;

    std::vector<tresult> results;

    for (const int32 block : { 256, 1000 })
    {
        // Every sample starts at 0.5, so zeros afterwards show the plug-in wrote silence.
        std::vector<std::vector<float>> channels (channelCount, std::vector<float> ((size_t) block, 0.5f));
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data());

        Vst::AudioBusBuffers input, output;
        input.numChannels = output.numChannels = channelCount;
        // Input and output share one pointer array, processed in place.
        input.channelBuffers32 = output.channelBuffers32 = pointers.data();

        Vst::ProcessData data;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        // The result is kept to compare the two block sizes.
        results.push_back (plugin->processor->process (data));

        for (const auto& channel : channels)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return v == 0.0f; })) << block << " samples";
    }

    // A 256-sample block, within the prepared size, and a 1000-sample one must get the same
    // answer.
    EXPECT_EQ (results[0], results[1]);
}

TEST_F (HostBoundary, ValueConversionsHandBackOnlyValuesWithinRange)
{
    auto plugin = started (module, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (int32 index = 0; index < plugin->controller->getParameterCount(); ++index)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (plugin->controller->getParameterInfo (index, info), kResultOk);
        // The value a switch must keep when NaN is converted.
        const auto current = plugin->controller->getParamNormalized (info.id);
        const bool isSwitch = info.stepCount == 1;

        for (const double value : { nan, inf, -inf, -1.0, 2.0, 0.25 })
        {
            // The same NaN and clamping rule as for values from the host, with current in place of
            // the start value.
            const auto expected = std::isnan (value) ? (isSwitch ? current : 0.0) : std::clamp (value, 0.0, 1.0);
            // Both conversions must give the same value in range, in both directions.
            EXPECT_EQ (plugin->controller->normalizedParamToPlain (info.id, value), expected) << index << ": " << value;
            EXPECT_EQ (plugin->controller->plainParamToNormalized (info.id, value), expected) << index << ": " << value;
        }
    }
}
} // namespace
