// Writes the LV2 bundle's description beside the built module: manifest.ttl, dsp.ttl (ports and
// parameters from the parameter table), ui.ttl and presets.ttl (the factory presets). The build
// runs it after linking the module, in place of the framework's helper, which loads the module
// and constructs the editor (whose update check must not run at build time). Nothing here loads
// the module; the presets' states come from the processor object itself.
//
// Usage: quilven-lv2-turtle <path of the built module>

#include "lv2/Lv2Layout.h"
#include "lv2/StateText.h"
#include "presets/PresetStates.h"
#include "processor/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
using namespace quilven;

// Builds the four Turtle files of the LV2 bundle as text in memory and writes each one beside the
// module named on the command line. Before writing, it checks that every factory preset loads and
// passes the module's state-text guard. Port indices, parameter URIs and preset URIs come from the
// lv2 layout helpers and the parameter and preset tables, so no list is kept here. Each writer
// opens its file with the shared prefix block below. main writes manifest.ttl, dsp.ttl, ui.ttl and
// presets.ttl in that order and stops at the first file it cannot write.
const char* const prefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Puts a URI in the angle brackets Turtle uses for a reference, e.g. x becomes <x>.
std::string uri (const std::string& text) { return "<" + text + ">"; }

/** What a knob's 0..1 value means, from the same rule its display follows. */
std::string meaning (const ParameterRow& row)
{
    // Both ends come from the row's display rule, so the comment gives what the host's 0 and 1
    // stand for in the units the editor shows.
    std::ostringstream text;
    text << "0 to 1 on the knob: " << row.display.shownValue (0.0f) << " " << row.display.unit << " to "
         << row.display.shownValue (1.0f) << " " << row.display.unit << ".";
    return text.str();
}

void writeParameter (std::ostream& out, const ParameterRow& row)
{
    // The same parameter URI is listed again under patch:writable and patch:readable in writeDsp,
    // so a change to lv2::parameterUri moves both.
    out << uri (lv2::parameterUri (row)) << "\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label \"" << row.name << "\" ;\n";

    // A switch is a Bool whose default is true when the table's default is 0.5 or more, e.g. 0.7
    // gives true and 0.0 gives false. Every other row is a Float over 0..1 with the table's
    // default.
    if (row.isSwitch)
        out << "\trdfs:comment \"Switches the unit on; off passes audio untouched.\" ;\n"
            << "\trdfs:range atom:Bool ;\n"
            << "\tlv2:default " << (row.defaultValue >= 0.5f ? "true" : "false") << " .\n\n";
    else
        out << "\trdfs:comment \"" << meaning (row) << "\" ;\n"
            << "\trdfs:range atom:Float ;\n"
            << "\tlv2:default " << row.defaultValue << " ;\n"
            << "\tlv2:minimum 0.0 ;\n"
            << "\tlv2:maximum 1.0 ;\n"
            << "\tunits:unit units:coef .\n\n";
}

void writeAudioPort (std::ostream& out, const char* direction, lv2::Port index, const char* symbol, const char* name)
{
    // Leaves the port's blank node open: the caller adds the designation line and the closing
    // bracket.
    out << "\t\ta lv2:" << direction << " , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
        << "\t\tlv2:name \"" << name << "\" ;\n";
}

/** A message port: the host's patch messages (and transport) in, the plug-in's out. */
void writeAtomPort (std::ostream& out, const char* direction, const char* supports, lv2::Port index,
                    const char* symbol, const char* name)
{
    // Like writeAudioPort, this leaves the node open for the caller to close. The minimum size
    // written is the layout's atom buffer size.
    out << "\t\ta lv2:" << direction << " , atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n"
        << "\t\tatom:supports " << supports << " ;\n"
        << "\t\trsz:minimumSize " << lv2::atomBufferSize << " ;\n"
        << "\t\tlv2:designation lv2:control ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
        << "\t\tlv2:name \"" << name << "\" ;\n";
}

void writeDsp (std::ostream& out)
{
    out << prefixes;

    for (const auto& row : parameterTable)
        writeParameter (out, row);

    // The property that holds the whole state; presets.ttl stores each preset's text under this
    // same key.
    out << uri (lv2::stateKeyUri()) << "\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"Saved state\" ;\n"
        << "\trdfs:comment \"The plug-in's saved state, as the text the framework's wrapper stores.\" ;\n"
        << "\trdfs:range atom:String .\n\n";

    // The version numbers and the maker's details are build-time macros spliced into the string
    // literals by the preprocessor.
    out << uri (lv2::pluginUri) << "\n"
        << "\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n"
        << "\tdoap:name \"Quilven\" ;\n"
        << "\tdoap:shortdesc \"Stereo glue bus compressor\" ;\n"
        << "\tdoap:maintainer [\n"
        << "\t\ta foaf:Organization ;\n"
        << "\t\tfoaf:name \"" QUILVEN_MAKER_NAME "\" ;\n"
        << "\t\tfoaf:homepage <" QUILVEN_MAKER_ADDRESS "> ;\n"
        << "\t\tfoaf:mbox <mailto:" QUILVEN_MAKER_EMAIL ">\n"
        << "\t] ;\n"
        << "\tdoap:release [\n"
        << "\t\ta doap:Version ;\n"
        << "\t\tdoap:revision \"" QUILVEN_VERSION "\"\n"
        << "\t] ;\n"
        << "\tlv2:minorVersion " << QUILVEN_VERSION_MINOR << " ;\n"
        << "\tlv2:microVersion " << QUILVEN_VERSION_PATCH << " ;\n"
        << "\tui:ui " << uri (lv2::uiUri()) << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\topts:requiredOption bufs:maxBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n";

    // Writes the same parameter list once for each patch property. Each URI ends with a comma
    // except the last, which ends with a semicolon, e.g. three parameters give , , ; so the
    // plug-in's subject goes on to the next property.
    for (const char* access : { "writable", "readable" })
    {
        out << "\tpatch:" << access << "\n";

        for (std::size_t i = 0; i < parameterTable.size(); ++i)
            out << "\t\t" << uri (lv2::parameterUri (parameterTable[i])) << (i + 1 < parameterTable.size() ? " ,\n" : " ;\n");
    }

    // The ports are a chain of blank nodes. Each block ends with ] , [ to open the next one, and
    // the last ends with ] . to close the plug-in's subject. Indices come from the lv2 layout
    // constants.
    out << "\tlv2:port [\n";
    writeAudioPort (out, "InputPort", lv2::audioInLeft, "in_left", "In Left");
    out << "\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#left> ;\n\t] , [\n";
    writeAudioPort (out, "InputPort", lv2::audioInRight, "in_right", "In Right");
    out << "\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#right> ;\n\t] , [\n";
    writeAudioPort (out, "OutputPort", lv2::audioOutLeft, "out_left", "Out Left");
    out << "\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#left> ;\n\t] , [\n";
    writeAudioPort (out, "OutputPort", lv2::audioOutRight, "out_right", "Out Right");
    out << "\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#right> ;\n\t] , [\n";
    // The control input accepts patch messages and transport positions; the notify output carries
    // patch messages only.
    writeAtomPort (out, "InputPort", "patch:Message , time:Position", lv2::controlIn, "control", "Control");
    out << "\t] , [\n";
    writeAtomPort (out, "OutputPort", "patch:Message", lv2::notifyOut, "notify", "Notify");
    // The latency port reports in frames and may be left unconnected; the free-wheeling port is a
    // toggle that defaults to off.
    out << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:designation lv2:latency ;\n"
        << "\t\tlv2:index " << lv2::latencyOut << " ;\n"
        << "\t\tlv2:symbol \"latency\" ;\n"
        << "\t\tlv2:name \"Latency\" ;\n"
        << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
        << "\t\tunits:unit units:frame ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:designation lv2:freeWheeling ;\n"
        << "\t\tlv2:index " << lv2::freeWheelingIn << " ;\n"
        << "\t\tlv2:symbol \"freeWheeling\" ;\n"
        << "\t\tlv2:name \"Free Wheeling\" ;\n"
        << "\t\tlv2:default 0.0 ;\n"
        << "\t\tlv2:minimum 0.0 ;\n"
        << "\t\tlv2:maximum 1.0 ;\n"
        << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
        << "\t] .\n";
}

/** The editor in the host's window. It draws its images at the density of the host's scale
    factor (ui:scaleFactor), so it stays sharp there. */
void writeUi (std::ostream& out)
{
    // Holds only the editor's description; its binary is named in manifest.ttl.
    out << prefixes
        << uri (lv2::uiUri()) << "\n"
        << "\ta ui:X11UI ;\n"
        << "\tlv2:requiredFeature urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "\tlv2:optionalFeature ui:resize , ui:noUserResize , opts:options , ui:idleInterface ;\n"
        << "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
        << "\topts:supportedOption ui:scaleFactor .\n";
}

void writePresets (std::ostream& out)
{
    // Each preset's state is made by presetState while writing, the same call main has already
    // checked with isStateText.
    out << prefixes;

    // The state in the form the framework's wrapper saves it: the processor's bytes in the
    // framework's own base-64 text, under the wrapper's key.
    for (const auto& preset : factoryPresets)
        out << uri (lv2::presetUri (preset)) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo " << uri (lv2::pluginUri) << " ;\n"
            << "\trdfs:label \"" << preset.name << "\" ;\n"
            << "\tstate:state [\n"
            << "\t\t" << uri (lv2::stateKeyUri()) << " \"" << presetState (preset).toBase64Encoding() << "\"\n"
            << "\t] .\n\n";
}

void writeManifest (std::ostream& out, const std::string& binary)
{
    // The binary is a bare file name, read relative to the bundle folder, since every .ttl file is
    // written beside the module. The plug-in and its editor name the same binary.
    out << prefixes
        << uri (lv2::pluginUri) << "\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <dsp.ttl> .\n\n"
        << uri (lv2::uiUri()) << "\n"
        << "\ta ui:X11UI ;\n"
        << "\tui:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n\n";

    // Each preset is only named here and pointed to presets.ttl, where writePresets gives its
    // label and state. Both loop over factoryPresets, so the two files list the same presets.
    for (const auto& preset : factoryPresets)
        out << uri (lv2::presetUri (preset)) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo " << uri (lv2::pluginUri) << " ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n\n";
}

// Builds the whole file in memory, then replaces the file in one call as UTF-8 without a
// byte-order mark and with \n line ends. On failure it names the file on stderr and returns false.
template <typename Writer>
bool write (const juce::File& file, Writer&& writer)
{
    std::ostringstream text;
    writer (text);

    if (file.replaceWithText (juce::String::fromUTF8 (text.str().c_str()), false, false, "\n"))
        return true;

    std::cerr << "cannot write " << file.getFullPathName() << '\n';
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 for a refused preset or an unwritten file, 0 when all four
    // files are written.
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <built LV2 module>\n";
        return 2;
    }

    // Sets up the framework for the whole run, before any preset state is built from the
    // processor.
    const juce::ScopedJuceInitialiser_GUI framework;
    // A relative path is resolved from the working directory; an absolute one stands as given.
    const auto module = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto binary = module.getFileName().toStdString();

    // Any preset that does not load with its table values stops the run before a file is written.
    if (const auto refused = firstRefusedPreset())
    {
        std::cerr << "the factory preset \"" << refused << "\" does not load with the values of its table row\n";
        return 1;
    }

    // The module's guard must take each preset's state text as hosts hand it over.
    for (const auto& preset : factoryPresets)
    {
        const auto text = presetState (preset).toBase64Encoding();

        // The length passed counts the terminating zero byte, one more than the text's UTF-8 size.
        if (! lv2::isStateText (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1))
        {
            std::cerr << "the factory preset \"" << preset.name << "\" has a state the plug-in would refuse\n";
            return 1;
        }
    }

    // && stops at the first failed write, so the files after it keep whatever they held before.
    const bool written = write (module.getSiblingFile ("manifest.ttl"), [&] (auto& out) { writeManifest (out, binary); })
                      && write (module.getSiblingFile ("dsp.ttl"), writeDsp)
                      && write (module.getSiblingFile ("ui.ttl"), writeUi)
                      && write (module.getSiblingFile ("presets.ttl"), writePresets);

    return written ? 0 : 1;
}
