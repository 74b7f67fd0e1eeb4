// The built bundle, loaded the way hosts load it: the raw VST3 module interface for the factory,
// and the framework's VST3 hosting for parameters, state, audio and the editor.

#include "PluginCompatibility.h"
#include "support/RawBundle.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/Platform.h"
#include "support/ScreenCapture.h"
#include "support/UpdateChecks.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
using quilven::test::bundle;
using quilven::test::hostParameterId;
using quilven::test::Module;

/** A class ID as hosts print it: 32 hex digits, which must be the same on every platform. */
std::string printed (const TUID id)
{
    // The buffer holds the 32 hex digits and a terminator, and zero-initialising it keeps the
    // result terminated however many characters toString writes.
    char8 text[33] {};
    FUID::fromTUID (id).toString (text);
    return text;
}

/** The hex digits of these bytes, as a class ID made of them prints. */
std::string hexDigits (const std::string& bytes)
{
    // A group size of 0 puts no separators between bytes, so each byte gives exactly two digits;
    // the digits are uppercased so they compare equal to what printed returns.
    return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0).toUpperCase().toStdString();
}

/** The framework's VST2-derived class ID: prefix and code, then the name padded with zeros. */
std::string printedId (const char* prefix, const char* rest)
{
    // The prefix and the rest form the leading bytes of the ID. For example, "VSTKzqt" and
    // "quilven" give 14 bytes.
    std::string id = std::string (prefix) + rest;
    // Resizing pads with zero bytes, or cuts the ID, to the 16 bytes of a class ID. The 14-byte
    // example gains two zero bytes, so its printed form ends in "0000" and has 32 digits in all.
    id.resize (16, '\0');
    return hexDigits (id);
}

// The SDK's char16 text is reinterpreted as the framework's UTF-16 code units, so names from wide
// class info and unit info can be compared as strings. The text must be null-terminated.
juce::String fromUtf16 (const char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// Loads the built bundle through the framework's VST3 hosting at the given rate and block size. It
// returns null when the file yields anything other than exactly one plug-in type, or when creation
// fails. A returned instance is already prepared, so tests can process audio straight away.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, quilven::test::hostingPathOf (bundle));

    if (types.size() != 1)
        return nullptr;

    juce::String error;
    // The error text is not used: a failed creation shows only as a null result.
    auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);

    if (instance != nullptr)
        instance->prepareToPlay (rate, block);

    return instance;
}

// The signal is deterministic because the noise generator has the fixed seed 42. Each call
// therefore returns identical samples, so copies processed through separate paths can be compared
// byte for byte.
juce::AudioBuffer<float> testSignal (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (42);

    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        // A 50 Hz sine under an envelope that restarts every 0.5 s and decays as exp(-12 t). For
        // example, at t = 0.25 s the envelope is exp(-3), about 0.05.
        const double kick = std::exp (-std::fmod (t, 0.5) * 12.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * t);
        const double tone = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t);

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (0.9 * kick + (ch == 0 ? tone : -tone) + 0.05 * (random.nextFloat() - 0.5f)));
    }

    return buffer;
}

// Processes the buffer in place, in consecutive blocks of at most `block` samples, with one empty
// MIDI buffer reused for every block. The last block is shorter when the length is not a multiple:
// 1000 samples at 512 give blocks of 512 and 488.
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int block)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, audio.getNumSamples() - start);
        // This view refers to the existing channel data starting at `start` without copying it, so
        // processing writes its results back into `audio`.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processor.processBlock (view, midi);
    }
}

// A linear search by display name, with names limited to 100 characters. The first match wins, and
// the result is null when no parameter has that name.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

/** The component part of the state the framework's host stores: the plug-in's own envelope. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    // The framework's host stores its state as binary XML whose IComponent child holds base64
    // text. Decoding that text gives the component's raw bytes.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    // The result is empty when the XML does not parse or has no IComponent child.
    return component;
}

juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    // Reads four bytes at `offset` as a big-endian unsigned value; the caller must keep offset + 4
    // within the block.
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

/** The editor of the processor compiled into this test, drawn at `scale` as the host would show
    it after one tick of its timer: what the bundle's view must show at that content scale. */
juce::Image ownEditorAt (float scale)
{
    // The processor and editor are built in-process, not loaded from the bundle, and serve as the
    // reference image.
    QuilvenAudioProcessor processor;
    std::unique_ptr<QuilvenAudioProcessorEditor> editor (dynamic_cast<QuilvenAudioProcessorEditor*> (processor.createEditor()));
    // One tick brings the reference editor up to the state the hosted editor reaches while its
    // timer runs.
    editor->timerCallback();
    // The snapshot includes child components and is rendered at `scale`, so a 700 x 240 editor at
    // 1.5 gives a 1050 x 360 image.
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}

/** Largest channel difference over the part of `expected` that `shown` covers. */
int largestDifferenceOver (const juce::Image& shown, const juce::Image& expected)
{
    const auto area = shown.getBounds().getIntersection (expected.getBounds());
    // Only the overlap of the two images is compared. An empty overlap scores 255, the largest
    // possible difference, so a capture that misses the reference can never pass a tolerance of 2.
    int largest = area.isEmpty() ? 255 : 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = shown.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            // Only red, green and blue are compared; alpha differences are ignored.
            largest = juce::jmax (largest, std::abs (a.getRed() - e.getRed()), std::abs (a.getGreen() - e.getGreen()),
                                  std::abs (a.getBlue() - e.getBlue()));
        }
    }

    return largest;
}
} // namespace

// The standard module entry points must be exported, and the framework's own factory and creation
// symbols must stay hidden. The names of the entry and exit points come from moduleEntryPoints,
// which differ between platforms.
TEST (Bundle, ExportsOnlyTheModuleEntryPoints)
{
    const auto binary = quilven::test::moduleBinaryIn (bundle);
    ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
    Module module;
    ASSERT_TRUE (module.binary.isOpen()) << module.binary.getError();

    for (const char* symbol : { "GetPluginFactory", quilven::test::moduleEntryPoints.entry,
                                quilven::test::moduleEntryPoints.exit })
        EXPECT_NE (module.binary.findExport (symbol), nullptr) << symbol;

    for (const char* symbol : { "JuceGetPluginFactory", "createPluginFilter" })
        EXPECT_EQ (module.binary.findExport (symbol), nullptr) << symbol;
}

// Queries every class through all three factory interface versions, then checks that indices
// outside the class list are rejected.
TEST (Bundle, FactoryListsComponentControllerAndCompatibilityClasses)
{
    Module module;
    ASSERT_NE (module.factory3, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Harvell");
    EXPECT_EQ (factoryInfo.flags, 16);

    struct Expected { const char* category; const char* subCategories; std::string cid; };
    // The order matters: factory index i must describe expected[i].
    const Expected expected[] = {
        { "Audio Module Class", "Fx|Dynamics", printedId ("VSTKzqt", "quilven") },
        { "Component Controller Class", "Fx|Dynamics", printedId ("VSEKzqt", "quilven") },
        { "Plugin Compatibility Class", "", "ABCDEF01C0DEF00D" + hexDigits ("ManuKzqt") },
    };

    ASSERT_EQ (module.factory->countClasses(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto& e = expected[i];
        PClassInfo2 info;
        ASSERT_EQ (module.factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.category, e.category);
        EXPECT_STREQ (info.subCategories, e.subCategories);
        EXPECT_EQ (printed (info.cid), e.cid) << e.category;
        EXPECT_STREQ (info.name, "Quilven");
        EXPECT_STREQ (info.vendor, "Harvell");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.11");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        PClassInfoW wide;
        ASSERT_EQ (module.factory3->getClassInfoUnicode (i, &wide), kResultOk);
        EXPECT_EQ (fromUtf16 (wide.name), "Quilven");
        EXPECT_EQ (fromUtf16 (wide.vendor), "Harvell");
        EXPECT_EQ (fromUtf16 (wide.sdkVersion), "VST 3.7.11");
        EXPECT_EQ (printed (wide.cid), e.cid);

        PClassInfo plain;
        ASSERT_EQ (module.factory->getClassInfo (i, &plain), kResultOk);
        EXPECT_STREQ (plain.category, e.category);
    }

    // Both a negative index and the index one past the last class must be rejected by every
    // getClassInfo variant.
    for (const int outside : { -1, 3 })
    {
        PClassInfo plain;
        PClassInfo2 info;
        PClassInfoW wide;
        EXPECT_EQ (module.factory->getClassInfo (outside, &plain), kInvalidArgument) << outside;
        EXPECT_EQ (module.factory2->getClassInfo2 (outside, &info), kInvalidArgument) << outside;
        EXPECT_EQ (module.factory3->getClassInfoUnicode (outside, &wide), kInvalidArgument) << outside;
    }
}

TEST (Bundle, CompatibilityObjectAnswersAnEmptyList)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);

    PClassInfo info;
    // Index 2 is the compatibility class in the order checked by the factory test; its cid is used
    // to create the object.
    ASSERT_EQ (module.factory->getClassInfo (2, &info), kResultOk);

    IPluginCompatibility* compatibility = nullptr;
    ASSERT_EQ (module.factory->createInstance (info.cid, IPluginCompatibility_iid,
                                               reinterpret_cast<void**> (&compatibility)),
               kResultOk);
    ASSERT_NE (compatibility, nullptr);

    MemoryStream stream;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    // The stream must hold exactly an empty JSON array, with no whitespace.
    EXPECT_EQ (std::string (stream.getData(), (size_t) stream.getSize()), "[]");
    EXPECT_EQ (compatibility->getCompatibilityJSON (nullptr), kInvalidArgument);
    // Releases the reference that createInstance handed out.
    compatibility->release();

    // Asked for an interface it does not have, the factory hands out nothing.
    void* wrong = reinterpret_cast<void*> (1);
    // The pointer starts out non-null so the test can tell that the factory cleared it, not merely
    // left it alone.
    EXPECT_NE (module.factory->createInstance (info.cid, IPluginFactory::iid, &wrong), kResultOk);
    EXPECT_EQ (wrong, nullptr);
}

TEST (Bundle, HostSeesTheEffectWithItsParametersAndBypass)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, quilven::test::hostingPathOf (bundle));
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Quilven");
    EXPECT_EQ (types[0]->manufacturerName, "Harvell");
    EXPECT_EQ (types[0]->version, "1.0.0");
    EXPECT_EQ (types[0]->category, "Fx|Dynamics");
    EXPECT_FALSE (types[0]->isInstrument);

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    struct Expected { const char* id; const char* name; float value; };
    const Expected expected[] = {
        { "dbEnable", "Enable", 1.0f }, { "dbTrim", "Trim", 1.0f }, { "dbAmount", "Amount", 0.5f },
        { "dbWide", "Wide", 0.3f },     { "dbBass", "Bass", 0.0f }, { "dbOut", "Out", 0.5f },
    };

    const auto& params = plugin->getParameters();
    // There are six plug-in parameters, followed by the host's bypass parameter at index 6.
    ASSERT_EQ (params.size(), 7);

    for (int i = 0; i < 6; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        // hostParameterId turns the string ID into the ID the host sees, and the two are compared
        // as strings.
        EXPECT_EQ (hosted->getParameterID(), juce::String (hostParameterId (expected[i].id))) << expected[i].id;
        EXPECT_EQ (hosted->getName (100), expected[i].name);
        EXPECT_FLOAT_EQ (hosted->getValue(), expected[i].value) << expected[i].id;
    }

    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[6]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    // The bypass ID is compared with the decimal text of a fixed integer.
    EXPECT_EQ (bypass->getParameterID(), juce::String (0x62797073));
    EXPECT_EQ (bypass->getValue(), 0.0f);
    // The parameter at index 6 must be the same object the instance reports as its bypass
    // parameter.
    EXPECT_EQ (plugin->getBypassParameter(), bypass);

}

TEST (Bundle, PublishesItsOneProgramWithAName)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // The visitor only borrows the raw IComponent pointer: the test never releases it, only the
    // IUnitInfo it queries from it.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    Vst::IUnitInfo* units = nullptr;
    // queryInterface adds a reference, which is released after the program name is read.
    ASSERT_EQ (visitor.component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);
    ASSERT_EQ (units->getProgramListCount(), 1);

    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 name {};
    // The program is addressed by the list's id, not by its index 0.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (fromUtf16 (name), "Default");
    units->release();

    // With one program there is no program-change parameter for the host to automate.
    EXPECT_EQ (plugin->getParameters().size(), 7);
}

TEST (Bundle, StateIsTheProcessorsBytesInTheWrappersEnvelopeAndRoundTrips)
{
    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);
    // Edits made on the hosted instance reach the processor only when a block is processed, which
    // processInBlocks does below.
    parameterNamed (*source, "Amount")->setValueNotifyingHost (0.7f);
    parameterNamed (*source, "Bass")->setValueNotifyingHost (0.4f);
    auto audio = testSignal (2, 512, 48000.0);
    processInBlocks (*source, audio, 512); // delivers the edits to the processor

    const auto state = componentState (*source);
    // This lower bound keeps the fixed offsets read below inside the block.
    ASSERT_GT (state.getSize(), 16u + 160u);

    // An in-process processor given the same two values produces the bytes the chunk must start
    // with.
    QuilvenAudioProcessor reference;
    reference.amountParam->setValueNotifyingHost (0.7f);
    reference.bassParam->setValueNotifyingHost (0.4f);
    juce::MemoryBlock own;
    reference.getStateInformation (own);

    EXPECT_EQ (std::memcmp (state.getData(), "VstW", 4), 0);
    EXPECT_EQ (bigEndianAt (state, 12), 0u) << "not bypassed";
    // The bank begins after 8 bytes plus the big-endian length stored at offset 4; a stored length
    // of 8 would put it at 16.
    const size_t bank = 8 + bigEndianAt (state, 4);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (state.getData()) + bank, "CcnK", 4), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (state.getData()) + bank + 8, "FBCh", 4), 0);
    EXPECT_EQ (bigEndianAt (state, bank + 16), juce::ByteOrder::bigEndianInt ("Kzqt"));
    EXPECT_EQ (bigEndianAt (state, bank + 20), 0x10000u);
    // The chunk is the processor's bytes followed by the wrapper's private trailer.
    const size_t chunk = bank + 160, chunkSize = bigEndianAt (state, bank + 156);
    // The chunk runs exactly to the end of the component state.
    ASSERT_EQ (state.getSize(), chunk + chunkSize);
    // The chunk must hold the processor's bytes, two 8-byte fields and the 15-character marker,
    // with room to spare.
    ASSERT_GT (chunkSize, own.getSize() + 8 + 8 + 15);
    const auto* bytes = static_cast<const char*> (state.getData());
    EXPECT_EQ (std::memcmp (bytes + chunk, own.getData(), own.getSize()), 0);
    // The 8 bytes that follow the processor's bytes read as zero in little-endian order.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + chunk + own.getSize()), 0);
    EXPECT_EQ (juce::String (bytes + state.getSize() - 15, 15), "JUCEPrivateData");

    juce::MemoryBlock hostState;
    // The round trip uses the host's full state, not only the component part decoded above.
    source->getStateInformation (hostState);
    auto target = loadPlugin();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (hostState.getData(), (int) hostState.getSize());

    for (const char* name : { "Enable", "Trim", "Amount", "Wide", "Bass", "Out" })
        EXPECT_FLOAT_EQ (parameterNamed (*target, name)->getValue(), parameterNamed (*source, name)->getValue()) << name;

    // Compares against 0.7 directly, so the check cannot pass merely because both instances kept
    // their defaults.
    EXPECT_FLOAT_EQ (parameterNamed (*target, "Amount")->getValue(), 0.7f);
}

TEST (Bundle, AudioMatchesTheProcessorObjectAndBypassLeavesItUntouched)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    QuilvenAudioProcessor reference;
    // The reference gets the same 2-in, 2-out layout, rate and block size as the bundle, so its
    // output can be compared exactly.
    reference.setPlayConfigDetails (2, 2, 48000.0, 512);
    reference.prepareToPlay (48000.0, 512);

    for (auto [name, value] : { std::pair { "Amount", 0.8f }, std::pair { "Wide", 0.6f },
                                std::pair { "Bass", 0.25f }, std::pair { "Out", 0.4f } })
    {
        parameterNamed (*plugin, name)->setValueNotifyingHost (value);
        parameterNamed (reference, name)->setValueNotifyingHost (value);
    }

    // One second at 48 kHz, which is 93 full blocks of 512 samples plus a final block of 384.
    const auto input = testSignal (2, 48000, 48000.0);
    auto throughBundle = input, throughObject = input;
    processInBlocks (*plugin, throughBundle, 512);
    processInBlocks (reference, throughObject, 512);

    // The outputs must be bit-identical, not merely close.
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (std::memcmp (throughBundle.getReadPointer (ch), throughObject.getReadPointer (ch),
                                sizeof (float) * (size_t) input.getNumSamples()), 0) << "channel " << ch;

    // A meter value above zero shows that the reference actually processed the signal.
    EXPECT_GT (reference.meterValue.load(), 0.0);

    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    auto bypassed = input;
    // With bypass on, the output must equal the input exactly on both channels.
    processInBlocks (*plugin, bypassed, 512);

    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (std::memcmp (bypassed.getReadPointer (ch), input.getReadPointer (ch),
                                sizeof (float) * (size_t) input.getNumSamples()), 0) << "channel " << ch;
}

TEST (Bundle, EditorOpensAtItsFixedSizeAndCloses)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // With no style flags the editor becomes a top-level window, and pumping messages lets it open
    // and lay itself out before it is measured.
    editor->addToDesktop (0);
    editor->setVisible (true);
    quilven::test::pumpMessages (300);

    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 240);

    editor.reset();
    // Pumping lets the messages queued by closing run before the check that no editor is active.
    quilven::test::pumpMessages (50);
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}


TEST (Bundle, ViewFollowsTheHostsContentScale)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // The framework's VST3 host window passes its scale on through the view's
    // IPlugViewContentScaleSupport::setContentScaleFactor, as Linux and Windows hosts do.
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setVisible (true);

    // The scales go up and then come down, ending at 1.0.
    for (const float scale : { 2.0f, 1.5f, 1.0f })
    {
        window->setScaleFactor (scale);
        const auto expected = ownEditorAt (scale);
        juce::Image shown;
        // Polls for up to five seconds, pumping messages and capturing the window until the
        // capture is valid and within 2 levels per channel. The assertions below check the last
        // capture, whether or not the wait succeeded.
        quilven::test::waitUntil ([&]
                                  {
                                      quilven::test::pumpMessages (20);
                                      shown = quilven::test::captureScreenOf (*window);
                                      return shown.isValid() && largestDifferenceOver (shown, expected) <= 2;
                                  },
                                  std::chrono::seconds (5));

        // The view's size, which the host takes from getSize and resizeView, is in device pixels
        // on Linux and Windows: the editor's 700 x 240 at the content scale.
        EXPECT_EQ (window->getWidth(), juce::roundToInt (700 * scale)) << scale;
        EXPECT_EQ (window->getHeight(), juce::roundToInt (240 * scale)) << scale;

        // Inside it the editor keeps its layout in editor pixels, drawn for the scale.
        ASSERT_TRUE (shown.isValid()) << scale;
        // A tolerance of 2 levels per channel allows small rendering differences between the
        // window and the reference.
        EXPECT_LE (largestDifferenceOver (shown, expected), 2) << scale;
    }

    window.reset();
    // Pumping after the window is destroyed lets the messages queued by closing run before the
    // test ends.
    quilven::test::pumpMessages (50);
}
