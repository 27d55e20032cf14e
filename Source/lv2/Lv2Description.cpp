/*
 * Builds the bundle's Turtle documents as text from the parameter table and the factory presets.
 * manifestTtl, pluginTtl and presetsTtl each begin with the shared prefix block and then append
 * one subject after another. Control ports take their index and symbol from their position and ID
 * in Params::specs, and presets are named by presetUri of their position in the factory list, so
 * the manifest, the plug-in file and the presets file all agree. Numbers go through floatText and
 * names through quoted, so each value is written in one way only.
 */
#include "lv2/Lv2Description.h"

#include "Presets.h"
#include "lv2/Lv2Ports.h"

#include <charconv>

namespace zeph::lv2
{
namespace
{
    // Each generated document begins with these declarations, so every file reads as Turtle on its
    // own; any prefix used below (lv2:, ui:, pset:, units: and the rest) must be declared here.
    const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
                                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                                 "\n";

    // Wraps an absolute URI as an IRI reference, written as given with no escaping.
    juce::String iri (const juce::String& uri) { return "<" + uri + ">"; }

    /** A file name as a relative IRI: spaces and other reserved characters escaped. */
    juce::String fileIri (const juce::String& fileName)
    {
        return "<" + juce::URL::addEscapeChars (fileName, false) + ">";
    }

    juce::String quoted (const juce::String& text)
    {
        // Backslashes are escaped before quotes; in the other order the backslash added for each
        // quote would be doubled. Example: a"b becomes "a\"b".
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    // One control port as a blank node. Its index is firstControlPort plus the parameter's
    // position in Params::specs, the same offset connectPort subtracts, so reordering the table
    // renumbers the ports.
    juce::String controlPort (int index, const Params::Spec& spec)
    {
        juce::String text;
        text << "\t[\n"
             << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << (int) firstControlPort + index << " ;\n"
             << "\t\tlv2:symbol " << quoted (spec.id) << " ;\n"
             << "\t\tlv2:name " << quoted (spec.name) << " ;\n"
             << "\t\tlv2:default " << floatText (spec.defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << floatText (spec.min) << " ;\n"
             << "\t\tlv2:maximum " << floatText (spec.max);

        // A parameter whose unit has no LV2 counterpart (unitOf returns nullptr) is written
        // without a unit.
        if (const auto* unit = unitOf (spec))
            text << " ;\n\t\tunits:unit units:" << unit;

        // Example: a range of 20 to 20000 has a ratio of 1000, over 100, so the port is marked
        // logarithmic.
        if (isLogarithmic (spec))
            text << " ;\n\t\tlv2:portProperty pprop:logarithmic";

        return text + "\n\t]";
    }
} // namespace

bool isLogarithmic (const Params::Spec& spec)
{
    // The min > 0 test comes first, so the division never runs on a zero or negative minimum; a
    // range of exactly 100x, such as 0.1 to 10, stays linear.
    return spec.min > 0.0f && spec.max / spec.min > 100.0f;
}

const char* unitOf (const Params::Spec& spec)
{
    // There is no default case, so a value outside the listed units falls through to the nullptr
    // below.
    switch (spec.unit)
    {
        case Params::Unit::rate:
        case Params::Unit::frequency:
            return "hz";
        case Params::Unit::time:
            return "s";
        case Params::Unit::decibels:
            return "db";
        case Params::Unit::percent:
            return nullptr;
    }
    return nullptr;
}

juce::String floatText (float value)
{
    char text[32] {};
    // to_chars without a precision writes the shortest round-trip form; the length is taken from
    // result.ptr, so the text need not be terminated.
    const auto result = std::to_chars (std::begin (text), std::end (text) - 1, value);
    juce::String number (text, (size_t) (result.ptr - text));

    // Turtle reads a bare integer as xsd:integer; the ports hold decimals.
    if (! number.containsAnyOf (".eE"))
        number << ".0";
    // Example: 1.0f prints as "1" and becomes "1.0"; 1e-05 already holds an 'e' and is left alone.
    return number;
}

juce::String manifestTtl (const juce::String& binaryFileName)
{
    juce::String text (prefixes);

    // The plug-in and its UI are declared in the same binary file, and both point at zeph.ttl for
    // the rest of their description.
    text << iri (pluginUri) << "\n"
         << "\ta lv2:Plugin , lv2:InstrumentPlugin ;\n"
         << "\tlv2:binary " << fileIri (binaryFileName) << " ;\n"
         << "\trdfs:seeAlso <zeph.ttl> .\n\n";

    text << iri (uiUri) << "\n"
         << "\ta ui:X11UI ;\n"
         << "\tlv2:binary " << fileIri (binaryFileName) << " ;\n"
         << "\trdfs:seeAlso <zeph.ttl> .\n\n";

    const auto& presets = Presets::getFactoryPresets();
    // Uses the same index-to-URI mapping as presetsTtl, so each preset listed here is the one
    // presets.ttl describes.
    for (int i = 0; i < (int) presets.size(); ++i)
        text << iri (presetUri (i)) << "\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo " << iri (pluginUri) << " ;\n"
             << "\trdfs:seeAlso <presets.ttl> .\n\n";

    return text;
}

juce::String pluginTtl()
{
    juce::String text (prefixes);

    text << iri (pluginUri) << "\n"
         << "\ta lv2:Plugin , lv2:InstrumentPlugin , doap:Project ;\n"
         << "\tdoap:name \"KOLT ZEPH\" ;\n"
         << "\tdoap:license <https://www.gnu.org/licenses/gpl-3.0> ;\n"
         << "\tdoap:maintainer [\n\t\tfoaf:name \"Kolt Audio\" ;\n\t\tfoaf:homepage <https://kolt.audio>\n\t] ;\n"
         << "\trdfs:comment \"Morphing wavetable synth\" ;\n"
         << "\tlv2:minorVersion " << ZEPH_VERSION_MINOR << " ;\n"
         << "\tlv2:microVersion " << ZEPH_VERSION_MICRO << " ;\n"
         << "\tlv2:requiredFeature urid:map ;\n"
         << "\tlv2:optionalFeature lv2:hardRTCapable , bufsz:boundedBlockLength , opts:options ;\n"
         << "\topts:supportedOption bufsz:maxBlockLength ;\n"
         << "\tlv2:extensionData state:interface ;\n"
         << "\tui:ui " << iri (uiUri) << " ;\n"
         << "\tlv2:port [\n"
         << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
         << "\t\tlv2:index " << (int) audioOutLeftPort << " ;\n"
         << "\t\tlv2:symbol \"out_left\" ;\n"
         << "\t\tlv2:name \"Left\"\n"
         << "\t] , [\n"
         << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
         << "\t\tlv2:index " << (int) audioOutRightPort << " ;\n"
         << "\t\tlv2:symbol \"out_right\" ;\n"
         << "\t\tlv2:name \"Right\"\n"
         << "\t] , [\n"
         << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
         << "\t\tatom:bufferType atom:Sequence ;\n"
         << "\t\tatom:supports midi:MidiEvent ;\n"
         << "\t\tlv2:designation lv2:control ;\n"
         << "\t\tlv2:index " << (int) midiInPort << " ;\n"
         << "\t\tlv2:symbol \"midi_in\" ;\n"
         << "\t\tlv2:name \"MIDI In\"\n"
         << "\t] ,\n";

    // Each port but the last ends with a comma, and the last with a period that closes the
    // plug-in's subject.
    for (int i = 0; i < Params::numParameters; ++i)
        text << controlPort (i, Params::specs[i]) << (i + 1 < Params::numParameters ? " ,\n" : " .\n\n");

    // The editor, embedded in the host's window. It reaches the processor
    // directly and reports every edit as a port write, and is told of the
    // host's changes to the ports.
    text << iri (uiUri) << "\n"
         << "\ta ui:X11UI ;\n"
         << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
         << "\tlv2:optionalFeature ui:resize , ui:noUserResize , ui:touch ;\n"
         << "\tlv2:extensionData ui:idleInterface";

    // One notification per parameter, so the UI hears host changes to every control port. Each
    // entry starts with " ;", which continues the statement after extensionData.
    for (const auto& spec : Params::specs)
        text << " ;\n\tui:portNotification [\n"
             << "\t\tui:plugin " << iri (pluginUri) << " ;\n"
             << "\t\tlv2:symbol " << quoted (spec.id) << " ;\n"
             << "\t\tui:protocol ui:floatProtocol\n"
             << "\t]";

    // Closes the UI's subject.
    return text + " .\n";
}

juce::String presetsTtl()
{
    juce::String text (prefixes);
    const auto& presets = Presets::getFactoryPresets();

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        // The comment marks a preset that came with the plug-in: Ardour lists
        // such presets apart from the user's and offers no way to delete them.
        text << iri (presetUri (i)) << "\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo " << iri (pluginUri) << " ;\n"
             << "\trdfs:label " << quoted (presets[(size_t) i].name) << " ;\n"
             << "\trdfs:comment \"Factory preset\"";

        // The keys are parameter IDs, which controlPort also writes as port symbols, so the host
        // can match each value to its port. Only the ports a program names are written.
        for (const auto& [id, value] : presets[(size_t) i].values)
            text << " ;\n\tlv2:port [\n"
                 << "\t\tlv2:symbol " << quoted (id) << " ;\n"
                 << "\t\tpset:value " << floatText (value) << "\n"
                 << "\t]";

        // Closes this preset's subject before the next one begins.
        text << " .\n\n";
    }

    return text;
}
} // namespace zeph::lv2
