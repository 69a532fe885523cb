/*
 * Produces the three Turtle files of the LV2 bundle as strings and writes them into a folder. The
 * manifest names the plug-in, its X11 interface and every factory preset, each pointing to the
 * file that describes it. The plug-in file declares the port groups, the audio ports, one control
 * port per parameter, and the latency, level and ping ports. The presets file gives each preset's
 * value for every parameter by port symbol. Port indices come from lv2port and preset data from
 * the factory table, so all three files agree on them.
 */
#include "lv2/BundleWriter.h"

#include "core/FactoryPresets.h"
#include "core/Parameters.h"
#include "core/PluginIdentity.h"
#include "lv2/Lv2Ports.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Every file starts with this same prefix block, so any of these prefixes may be used in any file.
const char kPrefixes[] =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work:  <http://lv2plug.in/ns/ext/worker#> .\n\n";

std::string uri(const std::string& text)
{
    return "<" + text + ">";
}

std::string pluginUri()
{
    return uri(lv2uri::kPlugin);
}

// Names a resource under the plug-in's own URI as the plug-in URI, a '#' and the fragment; it
// serves for the bank and the port groups.
std::string inner(const char* fragment)
{
    return uri(std::string(lv2uri::kPlugin) + "#" + fragment);
}

} // namespace

BundleWriter::BundleWriter(std::string dsp, std::string ui) : dspBinary(std::move(dsp)), uiBinary(std::move(ui))
{
}

std::string BundleWriter::number(float value)
{
    char text[32];
    // Uses the fewest significant digits, 1 to 9, whose text reads back as the same float. For
    // 0.25f, "%.1g" gives "0.2", which reads back differently, so two digits give "0.25". Nine
    // digits always suffice for a float.
    for (int digits = 1; digits <= 9; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, (double)value);
        if (std::strtof(text, nullptr) == value)
            break;
    }
    // For 1.0f the loop stops at "1", which then gets ".0"; a result such as "1e-05" keeps its
    // form because it holds an exponent.
    std::string s = text;
    // Turtle reads a number without a point or an exponent as an integer.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string BundleWriter::quoted(const char* text)
{
    std::string s = "\"";
    // Only the double quote and the backslash are escaped, each by a preceding backslash: a"b
    // becomes "a\"b".
    for (const char* p = text; *p; p++) {
        if (*p == '"' || *p == '\\')
            s += '\\';
        s += *p;
    }
    return s + "\"";
}

std::string BundleWriter::presetUri(int index)
{
    // The URI is built from the table's key rather than the index, so it stays the same when a
    // preset moves within the table.
    return std::string(lv2uri::kPlugin) + "#preset-" + factoryPreset(index).key;
}

std::string BundleWriter::presetLabel(int index)
{
    // Hosts sort presets by their label: numbered, the list keeps the table's order.
    char label[96];
    // Index 0 with the name X gives "01 X"; the zero padding keeps text order equal to table order
    // for up to 99 presets.
    std::snprintf(label, sizeof label, "%02d %s", index + 1, factoryPreset(index).name);
    return label;
}

std::string BundleWriter::manifest() const
{
    std::string t = kPrefixes;
    t += pluginUri() + "\n    a lv2:Plugin ;\n    lv2:binary " + uri(dspBinary) +
         " ;\n    rdfs:seeAlso <Lustrana.ttl> .\n\n";
    t += uri(lv2uri::kUi) + "\n    a ui:X11UI ;\n    lv2:binary " + uri(uiBinary) +
         " ;\n    rdfs:seeAlso <Lustrana.ttl> .\n";
    // Each preset is listed here with its bank, label and comment, while its values lie in
    // presets.ttl, named through rdfs:seeAlso.
    for (int p = 0; p < factoryPresetCount(); p++) {
        t += '\n';
        t += uri(presetUri(p)) + "\n    a pset:Preset ;\n    lv2:appliesTo " + pluginUri() +
             " ;\n    pset:bank " + inner("factory") + " ;\n    rdfs:label " + quoted(presetLabel(p).c_str()) +
             " ;\n    rdfs:comment " + quoted(factoryPreset(p).description) + " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return t;
}

std::string BundleWriter::portHead(const char* classes, uint32_t index, const char* symbol, const char* name,
                                   const char* comment)
{
    // Opens a port's blank node with its classes, index, symbol, name and optional comment. Each
    // line ends in ';', so the caller appends the remaining properties and closes the node.
    std::string t = std::string("[\n        a ") + classes + " ;\n";
    t += "        lv2:index " + std::to_string(index) + " ;\n";
    t += "        lv2:symbol " + quoted(symbol) + " ;\n";
    t += "        lv2:name " + quoted(name) + " ;\n";
    if (comment)
        t += "        rdfs:comment " + quoted(comment) + " ;\n";
    return t;
}

std::string BundleWriter::parameterPort(int i) const
{
    const ParameterInfo& p = kParameters[i];
    // Parameter ports are normalised: every range is 0 to 1, whatever the parameter shows.
    std::string t = portHead("lv2:InputPort , lv2:ControlPort", lv2port::portOf(i), p.symbol, p.name, p.comment);
    t += "        lv2:default " + number(p.defaultValue) + " ;\n";
    t += "        lv2:minimum 0.0 ;\n        lv2:maximum 1.0";
    // A switch is marked toggled. Any other parameter with entries becomes an enumeration with one
    // scale point per entry at entryValue's value. The first point brings in the lv2:scalePoint
    // predicate, and the others are joined to it by commas.
    if (p.selection == Selection::Switch) {
        t += " ;\n        lv2:portProperty lv2:toggled";
    } else if (p.entryCount > 0) {
        t += " ;\n        lv2:portProperty lv2:enumeration";
        for (int e = 0; e < p.entryCount; e++)
            t += std::string(e ? " ,\n" : " ;\n        lv2:scalePoint ") + "[ rdfs:label " +
                 quoted(p.entries[e]) + " ; rdf:value " + number(entryValue(i, e)) + " ]";
    }
    return t + "\n    ]";
}

std::string BundleWriter::plugin() const
{
    std::string t = kPrefixes;
    // Declares the factory bank and the stereo input and output groups, which the presets and the
    // audio ports refer to.
    t += inner("factory") + "\n    a pset:Bank ;\n    rdfs:label \"Factory\" .\n\n";
    t += inner("in") +
         "\n    a pg:InputGroup , pg:StereoGroup ;\n    lv2:symbol \"in\" ;\n    lv2:name \"Input\" ;\n"
         "    rdfs:label \"Input\" .\n\n";
    t += inner("out") +
         "\n    a pg:OutputGroup , pg:StereoGroup ;\n    lv2:symbol \"out\" ;\n    lv2:name \"Output\" ;\n"
         "    rdfs:label \"Output\" ;\n    pg:source " + inner("in") + " .\n\n";

    t += pluginUri() + "\n    a lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n";
    t += "    doap:name " + quoted(kPluginName) + " ;\n";
    t += "    doap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n";
    t += "    doap:maintainer [ foaf:name " + quoted(kPluginVendor) + " ; foaf:homepage <https://" + kPluginVendor +
         "/> ] ;\n";
    t += "    rdfs:comment \"A stereo plate reverb: the impulse response of a suspended metal plate, synthesised "
         "from noise, convolved with the plate feed.\" ;\n";
    // The project's version: hosts keep the newest of two bundles by it.
    t += "    lv2:minorVersion " + std::to_string(LUSTRANA_VERSION_MINOR) + " ;\n    lv2:microVersion " +
         std::to_string(LUSTRANA_VERSION_MICRO) + " ;\n";
    // Every feature is optional: hosts without a worker (offline tools) get the plate built
    // inside run.
    t += "    lv2:optionalFeature lv2:hardRTCapable , work:schedule ;\n";
    t += "    lv2:extensionData work:interface ;\n";
    t += "    ui:ui " + uri(lv2uri::kUi) + " ;\n";
    t += "    pg:mainInput " + inner("in") + " ;\n    pg:mainOutput " + inner("out") + " ;\n";

    struct Audio {
        uint32_t index;
        const char* symbol;
        const char* name;
        bool input;
        bool left;
    };
    // Lists the audio ports, each placed in its group with its left or right designation.
    const Audio audio[] = {
        {lv2port::kInLeft, "in_l", "Left In", true, true},
        {lv2port::kInRight, "in_r", "Right In", true, false},
        {lv2port::kOutLeft, "out_l", "Left Out", false, true},
        {lv2port::kOutRight, "out_r", "Right Out", false, false},
    };
    t += "    lv2:port ";
    for (const Audio& a : audio) {
        // The comma is left out only for the port whose index is 0.
        t += std::string(a.index ? " , " : "") +
             portHead(a.input ? "lv2:AudioPort , lv2:InputPort" : "lv2:AudioPort , lv2:OutputPort", a.index,
                      a.symbol, a.name);
        t += "        pg:group " + inner(a.input ? "in" : "out") + " ;\n";
        t += std::string("        lv2:designation ") + (a.left ? "pg:left" : "pg:right") + "\n    ]";
    }
    // The parameter ports follow the audio ports, each after a comma.
    for (int i = 0; i < kNumParams; i++)
        t += " , " + parameterPort(i);

    // Both ways of saying "latency": hosts read one or the other. The maximum lets hosts
    // size their delay lines for it.
    t += " , " + portHead("lv2:OutputPort , lv2:ControlPort", lv2port::kLatency, "latency", "Latency",
                          "Delay of the dry and the reverberated signal, in samples.");
    t += "        lv2:designation lv2:latency ;\n";
    t += "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n";
    t += "        lv2:minimum 0 ;\n        lv2:maximum " + std::to_string(lv2port::kMaxLatency) + "\n    ]";

    // The level port is an output the plug-in writes; the UI's portNotification below asks the
    // host to send its value as a float for the meter.
    t += " , " + portHead("lv2:OutputPort , lv2:ControlPort", lv2port::kLevel, "level", "Level to Plate",
                          "Peak of the plate feed in the last block, -72 dB (0) ... 0 dB (1) relative to a feed "
                          "of 2.0.");
    t += "        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0\n    ]";

    t += " , " + portHead("lv2:InputPort , lv2:ControlPort", lv2port::kPing, "ping", "Ping",
                          "The plate click: each rising edge sends one unit impulse into the plate.");
    t += "        lv2:portProperty pprops:trigger , lv2:toggled ;\n";
    // The ping port ends both the lv2:port list and the plug-in's description with " .".
    t += "        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0\n    ] .\n\n";

    t += uri(lv2uri::kUi) + "\n    a ui:X11UI ;\n    lv2:binary " + uri(uiBinary) + " ;\n";
    // The UI requires the idle interface; the other features, such as parent, resize and the scale
    // factor, are optional.
    t += "    lv2:requiredFeature ui:idleInterface ;\n";
    t += "    lv2:optionalFeature ui:parent , ui:resize , ui:noUserResize , ui:touch , opts:options , urid:map ;\n";
    t += "    opts:supportedOption ui:scaleFactor ;\n";
    t += "    lv2:extensionData ui:idleInterface , ui:showInterface ;\n";
    t += "    ui:portNotification [\n        ui:plugin " + pluginUri() +
         " ;\n        lv2:symbol \"level\" ;\n        ui:protocol ui:floatProtocol\n    ] .\n";
    return t;
}

std::string BundleWriter::presets() const
{
    std::string t = kPrefixes;
    for (int p = 0; p < factoryPresetCount(); p++) {
        t += uri(presetUri(p)) + "\n    lv2:port ";
        // Values bind to ports by symbol, with one entry per parameter in kParameters order.
        for (int i = 0; i < kNumParams; i++)
            t += std::string(i ? " , " : "") + "[\n        lv2:symbol " + quoted(kParameters[i].symbol) +
                 " ;\n        pset:value " + number(factoryPreset(p).values[i]) + "\n    ]";
        t += " .\n\n";
    }
    return t;
}

bool BundleWriter::writeTo(const std::string& directory)
{
    // Each file is truncated and rewritten; a failure is reported on stderr with its path.
    auto write = [&directory](const char* name, const std::string& text) {
        const std::string path = directory + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return static_cast<bool>(out);
    };
    // The && stops at the first file that fails, so the files after it are then not written.
    return write("manifest.ttl", manifest()) && write("Lustrana.ttl", plugin()) && write("presets.ttl", presets());
}
