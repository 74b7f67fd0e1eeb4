/*
 * Checks how the processor saves and restores its six parameters as a binary block. A saved block
 * holds a four-byte tag, a little-endian length, one line of XML with a MYPLUGINSETTINGS element
 * whose attributes hold the parameter values, and a trailing zero byte. Restore tests build such
 * blocks with stateBytes and compare the parameters afterwards against expected values or against
 * frameworkReading, which replays the framework's own XML parsing. Damaged blocks and texts the
 * parser cannot handle safely must be ignored whole, leaving every parameter as it was.
 */
#include "processor/PluginProcessor.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
using quilven::test::stateBytes;

// Turns XML text into a state block with stateBytes.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    return stateBytes (xmlText.toStdString());
}

// Builds one self-closing element after an XML declaration, with the given attributes and, unless
// told otherwise, the processor's tag.
juce::MemoryBlock element (const juce::String& attributes, const juce::String& tag = "MYPLUGINSETTINGS")
{
    return wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>");
}

/** Counts the notifications the processor's parameters send. */
struct ChangeCounter : juce::AudioProcessorListener
{
    // Records the index of every parameter change, so a test can assert that a restore sent no
    // notifications.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::Array<int> changed;
};

/** Enable, Trim, Amount, Wide, Bass, Out. */
using Values = std::array<float, 6>;

// Enable is read through the base class as its normalised value, 0 or 1, so all six entries are
// floats and compare with ==.
Values valuesOf (QuilvenAudioProcessor& p)
{
    return { static_cast<juce::AudioProcessorParameter*> (p.enableParam)->getValue(), p.trimParam->get(), p.amountParam->get(),
             p.wideParam->get(), p.bassParam->get(), p.outParam->get() };
}
} // namespace

TEST (State, SavedBytesCarryTheSettingsElementInOneLine)
{
    QuilvenAudioProcessor p;
    p.amountParam->setValueNotifyingHost (0.123f);
    juce::MemoryBlock data;
    p.getStateInformation (data);

    const auto* bytes = static_cast<const char*> (data.getData());
    ASSERT_GT (data.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The stored length is the size less 9: the 4-byte tag, the 4-byte length and the final zero
    // byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) data.getSize() - 9);
    EXPECT_EQ (bytes[data.getSize() - 1], 0);
    // The byte before the terminator belongs to the text, so exactly one zero byte is added.
    EXPECT_NE (bytes[data.getSize() - 2], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), data.getSize() - 9);
    // The whole document sits on one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS "));
    EXPECT_TRUE (text.endsWith ("/>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const juce::StringArray order { "dbEnable", "dbTrim", "dbAmount", "dbWide", "dbBass", "dbOut" };
    // Attributes appear in parameter order, and every parameter is written, even at its default.
    ASSERT_EQ (xml->getNumAttributes(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    EXPECT_EQ (xml->getStringAttribute ("dbEnable"), "1");
    // The saved number must read back as exactly the stored float, so no precision is lost.
    EXPECT_EQ ((float) xml->getDoubleAttribute ("dbAmount"), p.amountParam->get());
    EXPECT_EQ ((float) xml->getDoubleAttribute ("dbWide"), 0.3f);
}

TEST (State, RoundTripRestoresEveryValueAndAFreshStateChangesNothing)
{
    QuilvenAudioProcessor source;
    source.enableParam->setValueNotifyingHost (0.0f);
    source.trimParam->setValueNotifyingHost (0.25f);
    source.amountParam->setValueNotifyingHost (0.777f);
    source.wideParam->setValueNotifyingHost (0.001f);
    source.bassParam->setValueNotifyingHost (1.0f);
    source.outParam->setValueNotifyingHost (0.333f);

    juce::MemoryBlock data;
    source.getStateInformation (data);
    QuilvenAudioProcessor target;
    target.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (valuesOf (target), valuesOf (source));

    QuilvenAudioProcessor fresh, other;
    ChangeCounter counter;
    other.addListener (&counter);
    // data is reused; getStateInformation replaces its old contents.
    fresh.getStateInformation (data);
    other.setStateInformation (data.getData(), (int) data.getSize());
    // Restoring values equal to the current ones must not notify listeners.
    EXPECT_TRUE (counter.changed.isEmpty());
    other.removeListener (&counter);
}

TEST (State, RestoreReadsEachAttributeAsTheHostWould)
{
    struct Case { const char* attributes; const char* tag; Values expected; };
    // Every case starts from the defaults with Trim at 0.5, so that clamping to 1 shows.
    const Values start { 1.0f, 0.5f, 0.5f, 0.3f, 0.0f, 0.5f };
    auto with = [start] (int index, float value)
    {
        auto v = start;
        v[(size_t) index] = value;
        return v;
    };
    // The tag matches whatever its case, while attribute names must match exactly. Enable turns on
    // for any nonzero number, so "true" reads as 0. Text that is not a number reads as 0, leading
    // spaces and trailing junk are skipped, and out-of-range values clamp.
    const Case cases[] = {
        { "", "MYPLUGINSETTINGS", start },
        { "dbAmount=\"0.25\"", "MYPLUGINSETTINGS", with (2, 0.25f) },
        { "dbAmount=\"0.25\"", "myPluginSettings", with (2, 0.25f) },
        { "dbAmount=\"0.25\"", "OTHERSETTINGS", start },
        { "DBTRIM=\"0.25\"", "MYPLUGINSETTINGS", start },
        { "dbEnable=\"0.4\"", "MYPLUGINSETTINGS", start },
        { "dbEnable=\"true\"", "MYPLUGINSETTINGS", with (0, 0.0f) },
        { "dbEnable=\"0\"", "MYPLUGINSETTINGS", with (0, 0.0f) },
        { "dbTrim=\"2\"", "MYPLUGINSETTINGS", with (1, 1.0f) },
        { "dbTrim=\"-1\"", "MYPLUGINSETTINGS", with (1, 0.0f) },
        { "dbTrim=\"0.12345\"", "MYPLUGINSETTINGS", with (1, 0.123f) },
        { "dbTrim=\"abc\"", "MYPLUGINSETTINGS", with (1, 0.0f) },
        { "dbTrim=\"  0.25xyz\"", "MYPLUGINSETTINGS", with (1, 0.25f) },
        { "dbWide=\"1e999\"", "MYPLUGINSETTINGS", with (3, 1.0f) },
        { "dbTrim=\"nan\"", "MYPLUGINSETTINGS", with (1, 0.0f) },
        { "dbOut=\"0.7\" extra=\"1\"", "MYPLUGINSETTINGS", with (5, 0.7f) },
    };

    for (const auto& c : cases)
    {
        QuilvenAudioProcessor p;
        // Trim begins at 0.5 here so that the clamp to 1 shows in the results.
        p.trimParam->setValueNotifyingHost (start[1]);
        const auto data = element (c.attributes, c.tag);
        p.setStateInformation (data.getData(), (int) data.getSize());
        const auto got = valuesOf (p);

        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ (got[i], c.expected[i]) << c.tag << " " << c.attributes << " value " << i;
    }
}

TEST (State, EnableRestoreSwitchesOnAnyNonZeroNumber)
{
    for (const char* text : { "0.4", "1", "-3" })
    {
        QuilvenAudioProcessor p;
        p.enableParam->setValueNotifyingHost (0.0f);
        // Nonzero values, negative ones included, switch Enable on; the parameter begins off so
        // the change is visible.
        const auto data = element (juce::String ("dbEnable=\"") + text + "\"");
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_TRUE (p.enableParam->get()) << text;
    }
}

TEST (State, DamagedDataIsIgnored)
{
    const auto good = element ("dbTrim=\"0.25\"");
    const auto* goodBytes = static_cast<const char*> (good.getData());

    juce::MemoryBlock zeroLength (good);
    // Zeroing bytes 4 to 7 sets the stored text length to zero.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    juce::MemoryBlock negativeLength (good);
    // All bits set in the length field read as negative when the length is taken as a signed
    // integer.
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);

    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const juce::String plain ("<MYPLUGINSETTINGS dbTrim=\"0.25\"/>");
    const auto notXml = wrap ("this is not xml");

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "eight bytes", juce::MemoryBlock (goodBytes, 8) },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "wrong magic", wrongMagic },
        { "plain xml", juce::MemoryBlock (plain.toRawUTF8(), plain.getNumBytesAsUTF8()) },
        { "not xml", notXml },
        { "empty", juce::MemoryBlock() },
    };

    // If any case were read, Trim would become 0.25, so a default of 1 proves the block was
    // ignored.
    for (const auto& [name, data] : cases)
    {
        QuilvenAudioProcessor p;
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (p.trimParam->get(), 1.0f) << name;
    }
}

TEST (State, StoredLengthBeyondTheDataIsCutToTheData)
{
    auto data = element ("dbTrim=\"0.25\"");
    const auto size = (juce::uint32) data.getSize() + 1000;
    // The length field is overwritten with a value past the end of the block; restore must still
    // read the text that is there.
    std::memcpy (static_cast<char*> (data.getData()) + 4, &size, 4);

    QuilvenAudioProcessor p;
    p.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_FLOAT_EQ (p.trimParam->get(), 0.25f);
}

namespace
{
/** What the framework's own reading made of a state: its XML parser and attribute conversion,
    applied the way the processor applied them before it read states itself. */
Values frameworkReading (const juce::MemoryBlock& data)
{
    QuilvenAudioProcessor p;
    Values v = valuesOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (xml == nullptr || ! xml->hasTagName ("MYPLUGINSETTINGS"))
        return v;

    const char* names[] = { "dbEnable", "dbTrim", "dbAmount", "dbWide", "dbBass", "dbOut" };

    for (size_t i = 0; i < v.size(); ++i)
    {
        if (! xml->hasAttribute (names[i]))
            continue;

        const auto number = xml->getDoubleAttribute (names[i]);
        auto* parameter = p.getParameters()[(int) i];
        // Enable becomes 1 for any nonzero number and 0 otherwise; the other parameters get the
        // raw number, which setValueNotifyingHost snaps and clamps.
        parameter->setValueNotifyingHost (i == 0 ? (number != 0.0 ? 1.0f : 0.0f) : (float) number);
        v[i] = i == 0 ? parameter->getValue() : static_cast<juce::AudioParameterFloat*> (parameter)->get();
    }

    return v;
}
} // namespace

TEST (State, HandEditedStatesRestoreAsTheFrameworkReadThem)
{
    const char* texts[] = {
        "<MYPLUGINSETTINGS dbTrim=\"0.25\"/>",
        "<?xml version='1.0'?><MYPLUGINSETTINGS dbTrim='0.25' dbEnable='0'/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- mix B -->\n<MYPLUGINSETTINGS\n  dbOut = \"0.7\"\tdbTrim=\"0.25\" other=\"x\" />\n",
        "<MYPLUGINSETTINGS dbTrim=\"0.25\" dbTrim=\"0.75\"/>",
        "<MYPLUGINSETTINGS dbTrim=\"&#48;.2&#x35;\" dbBass=\"&amp;\" dbWide=\"0.5&AMP;\"></MYPLUGINSETTINGS>",
        "<MYPLUGINSETTINGS dbAmount=\"0.9\">\n  some text <!-- and a comment --> &lt;here&gt;\n</MYPLUGINSETTINGS >",
        "<myPluginSettings dbTrim=\"1e-3\" dbOut=\"+.6\" dbWide=\" 7E-1x\" dbEnable=\"nan\"/>",
        "<MYPLUGINSETTINGS dbTrim=\"1234567890123456789012345678901234567890e-40\" dbAmount=\"0.0000000000000000000000000000000000000006e+40\"/>",
        "<MYPLUGINSETTINGS dbTrim=\"\xc3\xa9\" dbAmount=\"0.4\" \xc3\xa9=\"1\"/>",
        "<MYPLUGINSETTINGS dbTrim=\"0.25\" \xc2\xa9=\"1\"/>",
        "<OTHER dbTrim=\"0.25\"/>",
        "<MYPLUGINSETTINGS dbTrim=\"0.25\"><a x='1'><b/>text <!-- c --></a><a/></MYPLUGINSETTINGS>",
    };

    for (const char* text : texts)
    {
        const auto data = stateBytes (text);
        QuilvenAudioProcessor p;
        p.setStateInformation (data.getData(), (int) data.getSize());
        // Comments, entity and numeric references, odd whitespace, duplicate attributes, text and
        // child elements, exponents and non-ASCII names must all give the same values as the
        // framework's reading.
        EXPECT_EQ (valuesOf (p), frameworkReading (data)) << text;
    }

    // The processor's own saved states, default and edited, read back as the framework read them.
    QuilvenAudioProcessor source;
    juce::MemoryBlock data;

    for (float value : { 0.0f, 0.001f, 0.3f, 0.999f, 1.0f })
    {
        // All six parameters, Enable among them, are set to one value before each save.
        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (value);

        source.getStateInformation (data);
        QuilvenAudioProcessor target;
        target.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (valuesOf (target), frameworkReading (data)) << value;

        juce::MemoryBlock again;
        target.getStateInformation (again);
        // Saving the restored processor reproduces the original bytes exactly, so save and restore
        // form a stable pair.
        EXPECT_EQ (again, data) << value;
    }
}

// The framework's conversion overflows its integer exponent on these, so they are compared with
// what it reads from exponents within its range.
TEST (State, ExponentsOfAnyLengthReadAsTheirValue)
{
    // These exponents reach far past what an integer holds; 1e99999999999999 clamps Trim to 1,
    // 0.5e1 clamps Amount to 1, the tiny Wide value gives 0, and Out's mantissa over 1e30 gives
    // 0.1234…, which snaps to 0.123.
    const auto data = wrap ("<MYPLUGINSETTINGS dbTrim=\"1e99999999999999\" dbAmount=\"0.5e0000000000000000000001\" "
                            "dbWide=\"1e-99999999999999\" dbOut=\"123456789012345678901234567890e-0000000000000000000000000000030\"/>");
    QuilvenAudioProcessor p;
    p.trimParam->setValueNotifyingHost (0.5f);
    p.setStateInformation (data.getData(), (int) data.getSize());

    EXPECT_EQ (p.trimParam->get(), 1.0f);
    EXPECT_EQ (p.amountParam->get(), 1.0f);
    EXPECT_EQ (p.wideParam->get(), 0.0f);
    EXPECT_FLOAT_EQ (p.outParam->get(), 0.123f);
}

// The framework's parser overflowed its stack on such nesting; child elements at any depth are
// ignored and the settings element's attributes still read.
TEST (State, ChildElementsNestedAtAnyDepthAreIgnored)
{
    // 50000 nested child elements inside the settings element.
    const auto nested = juce::String::repeatedString ("<a x=\"1\">", 50000) + juce::String::repeatedString ("</a>", 50000);
    const auto data = wrap ("<MYPLUGINSETTINGS dbTrim=\"0.25\">" + nested + "</MYPLUGINSETTINGS>");
    QuilvenAudioProcessor p;
    p.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (p.trimParam->get(), 0.25f);
}

TEST (State, TextsTheFrameworkCannotReadSafelyAreIgnored)
{
    // Each would set Trim to 0.25 if it were read.
    const juce::String set ("<MYPLUGINSETTINGS dbTrim=\"0.25\"");

    // These cover processing instructions, document types and entities, malformed references,
    // unterminated values, comments or elements, extra content after the element, attribute syntax
    // errors, and a byte order mark.
    const std::vector<std::pair<const char*, juce::String>> texts {
        { "processing instruction in content", set + "><?pi x?></MYPLUGINSETTINGS>" },
        { "processing instruction after the declaration", "<?xml version=\"1.0\"?><?pi x?>" + set + "/>" },
        { "self-referencing entity", "<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY e \"&e;\">]>" + set + " dbOut=\"&e;\"/>" },
        { "document type", "<!DOCTYPE MYPLUGINSETTINGS>" + set + "/>" },
        { "child element left open", set + "><a></MYPLUGINSETTINGS>" },
        { "child element without a name", set + ">< /></MYPLUGINSETTINGS>" },
        { "character data section", set + "><![CDATA[x]]></MYPLUGINSETTINGS>" },
        { "unknown entity", set + " dbOut=\"&e;\"/>" },
        { "reference without semicolon", set + " dbOut=\"&#48\"/>" },
        { "reference to nothing", set + " dbOut=\"&#;\"/>" },
        { "reference to zero", set + " dbOut=\"&#0;\"/>" },
        { "reference to a surrogate", set + " dbOut=\"&#xD800;\"/>" },
        { "reference beyond Unicode", set + " dbOut=\"&#x110000;\"/>" },
        { "huge reference", set + " dbOut=\"&#99999999999999999999;\"/>" },
        { "unterminated reference at the end", set + " dbOut=\"&#12" },
        { "unterminated value", set + " dbOut=\"0.5/>" },
        { "value longer than any number", set + " dbOut=\"0.5" + juce::String::repeatedString (" ", 1030) + "\"/>" },
        { "unterminated comment", set + "/><!--" },
        { "no end tag", set + ">" },
        { "other end tag", set + "></OTHER>" },
        { "trailing data", set + "/>x" },
        { "second element", set + "/><MYPLUGINSETTINGS/>" },
        { "attribute without value", set + " dbOut/>" },
        { "attribute without quotes", set + " dbOut=0.5/>" },
        { "no tag name", "< dbTrim=\"0.25\"/>" },
        { "byte order mark", "\xef\xbb\xbf" + set + "/>" },
    };

    // Each text gets a new processor, and Trim must stay at its default of 1.
    auto check = [] (const char* name, const juce::MemoryBlock& data)
    {
        QuilvenAudioProcessor p;
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (p.trimParam->get(), 1.0f) << name;
    };

    for (const auto& [name, text] : texts)
        check (name, wrap (text));

    // Bytes no UTF-8 text holds, in the declaration and at the very end of an unterminated text.
    for (const std::string bytes : { "\xc3", "\xe2\x82", "\xf4\x90\x80\x80", "\xed\xa0\x80", "\xc0\xaf", "\xff" })
    {
        const auto element = set.toStdString() + "/>";
        check (bytes.c_str(), stateBytes ("<?xml version=\"1.0\" encoding=\"" + bytes + "\"?>" + element));
        check (bytes.c_str(), stateBytes (element + bytes, false));
    }

    check ("reference at the very end", stateBytes (set.toStdString() + " dbOut=\"&#1", false));
}
