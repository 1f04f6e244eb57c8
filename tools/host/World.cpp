// The lilv world: finds LV2 bundles and describes a plug-in's ports and parameters.
#include "host/World.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace vh
{
namespace
{

// Full URIs of the RDF and RDFS terms queried below; uri() turns each into a node only when a
// query needs it.
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";

// Lets a unique_ptr free a node the caller owns; nodes that lilv hands out as const are read
// through text() without a wrapper.
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// The same for node collections returned as owned, such as those from lilv_world_find_nodes.
struct NodesDeleter
{
    void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); }
};
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

// Each call makes a fresh node that is freed when the returned Node goes out of scope, so every
// helper below builds and frees its URI per query.
Node uri (LilvWorld* world, const char* text) { return Node (lilv_new_uri (world, text)); }

// A null node, or one with no string form, reads as empty, so a missing property gives "" rather
// than a null dereference.
std::string text (const LilvNode* node)
{
    if (node == nullptr)
        return {};
    const char* s = lilv_node_as_string (node);
    return s == nullptr ? std::string() : std::string (s);
}

// Only float or int literals count: an int 3 gives 3.0f, while a missing node or a string literal
// gives the fallback.
float number (const LilvNode* node, float fallback)
{
    if (node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node)))
        return lilv_node_as_float (node);
    return fallback;
}

// The strings of a collection in lilv's iteration order; a null entry becomes an empty string
// through text().
std::vector<std::string> texts (const LilvNodes* nodes)
{
    std::vector<std::string> result;
    LILV_FOREACH (nodes, i, nodes)
    result.push_back (text (lilv_nodes_get (nodes, i)));
    return result;
}

/** The first object of (subject, predicate, ?) or null. */
Node objectOf (LilvWorld* world, const LilvNode* subject, const char* predicate)
{
    // The predicate node is freed on return; the result is wrapped in Node, so the caller frees
    // it.
    const auto p = uri (world, predicate);
    return Node (lilv_world_get (world, subject, p.get(), nullptr));
}

// Fills one PortInfo from lilv: name, class and flags, then event support or control range
// depending on the class. A port of none of the four classes keeps PortType::unknown.
PortInfo describePort (LilvWorld* world, const LilvPlugin* plugin, uint32_t index)
{
    const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
    PortInfo info;
    info.index = index;
    info.symbol = text (lilv_port_get_symbol (plugin, port));
    // The name is wrapped in Node and freed here, while the symbol above is read directly.
    const Node name (lilv_port_get_name (plugin, port));
    info.name = text (name.get());

    const auto is = [&] (const char* cls) {
        const auto c = uri (world, cls);
        return lilv_port_is_a (plugin, port, c.get());
    };
    const auto has = [&] (const char* property) {
        const auto p = uri (world, property);
        return lilv_port_has_property (plugin, port, p.get());
    };
    const auto supports = [&] (const char* eventType) {
        const auto e = uri (world, eventType);
        return lilv_port_supports_event (plugin, port, e.get());
    };

    // Any port that is not an lv2:InputPort is treated as an output.
    info.isInput = is (LV2_CORE__InputPort);
    // When a port claims several classes, the first match wins, in the order audio, control, atom,
    // CV.
    if (is (LV2_CORE__AudioPort))
        info.type = PortType::audio;
    else if (is (LV2_CORE__ControlPort))
        info.type = PortType::control;
    else if (is (LV2_ATOM__AtomPort))
        info.type = PortType::atom;
    else if (is (LV2_CORE__CVPort))
        info.type = PortType::cv;

    info.isOptional = has (LV2_CORE__connectionOptional);
    {
        const auto p = uri (world, LV2_CORE__designation);
        const Node designation (lilv_port_get (plugin, port, p.get()));
        info.designation = text (designation.get());
    }
    // Either marker is enough: a control output whose designation is lv2:latency but which lacks
    // the property still reports latency.
    info.reportsLatency = has (LV2_CORE__reportsLatency) || info.designation == LV2_CORE__latency;
    {
        const auto p = uri (world, LV2_RESIZE_PORT__minimumSize);
        const Node size (lilv_port_get (plugin, port, p.get()));
        // Only an int literal counts; a negative size clamps to 0, and a missing or non-int value
        // also gives 0.
        info.minimumSize = (uint32_t) std::max (
            0, size != nullptr && lilv_node_is_int (size.get()) ? lilv_node_as_int (size.get()) : 0);
    }
    // Event support is queried for atom ports only, so every other type keeps all three flags
    // false.
    if (info.type == PortType::atom)
    {
        info.supportsMidi = supports (LV2_MIDI__MidiEvent);
        info.supportsTime = supports (LV2_TIME__Position);
        info.supportsPatch = supports (LV2_PATCH__Message);
    }
    if (info.type == PortType::control)
    {
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // lilv fills the three out-pointers with owned nodes or leaves them null; missing bounds
        // fall back to 0..1 with default 0, and all three are freed below.
        lilv_port_get_range (plugin, port, &def, &min, &max);
        info.defaultValue = number (def, 0.0f);
        info.minimum = number (min, 0.0f);
        info.maximum = number (max, 1.0f);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }
    return info;
}

// Reads a writable parameter's metadata by querying the world with its URI as subject. With
// plug-in URI urn:x, the parameter urn:x:gain gets id "gain", and an unrelated URI keeps the whole
// URI as its id.
ParameterInfo describeParameter (LilvWorld* world, const std::string& pluginUri, const std::string& parameterUri)
{
    ParameterInfo info;
    info.uri = parameterUri;
    const auto prefix = pluginUri + ":";
    // rfind(prefix, 0) == 0 is a starts-with test; because the prefix includes the colon, urn:xy
    // is not stripped.
    info.id = parameterUri.rfind (prefix, 0) == 0 ? parameterUri.substr (prefix.size()) : parameterUri;

    const auto subject = uri (world, parameterUri.c_str());
    info.label = text (objectOf (world, subject.get(), rdfsLabel).get());
    info.minimum = number (objectOf (world, subject.get(), LV2_CORE__minimum).get(), 0.0f);
    info.maximum = number (objectOf (world, subject.get(), LV2_CORE__maximum).get(), 1.0f);
    // The default falls back to the minimum, not to 0, which is why it is read after the minimum:
    // minimum 20 and no default gives 20.
    info.defaultValue = number (objectOf (world, subject.get(), LV2_CORE__default).get(), info.minimum);

    info.range = text (objectOf (world, subject.get(), rdfsRange).get());
    // A missing or unrecognised range leaves type empty, while range keeps the raw URI.
    info.type = valueTypeOfRange (info.range);
    const auto portProperty = uri (world, LV2_CORE__portProperty);
    // Records only whether any lv2:portProperty statement exists on the parameter; its value is
    // not read.
    info.hasPortProperty = lilv_world_ask (world, subject.get(), portProperty.get(), nullptr);

    const auto scalePoint = uri (world, LV2_CORE__scalePoint);
    // A scale point without rdf:value reads as 0, and one without a label gets an empty label.
    const Nodes points (lilv_world_find_nodes (world, subject.get(), scalePoint.get(), nullptr));
    LILV_FOREACH (nodes, i, points.get())
    {
        const LilvNode* point = lilv_nodes_get (points.get(), i);
        info.scalePoints.push_back ({ number (objectOf (world, point, rdfValue).get(), 0.0f),
                                      text (objectOf (world, point, rdfsLabel).get()) });
    }
    // The sort is stable, so points with equal values keep the order lilv returned them in.
    std::stable_sort (info.scalePoints.begin(), info.scalePoints.end(),
                      [] (const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
    return info;
}

} // namespace

// Exact string match against the atom type URIs; anything else, the empty string included, gives
// nullopt.
std::optional<ValueType> valueTypeOfRange (const std::string& rangeUri)
{
    if (rangeUri == LV2_ATOM__Float)
        return ValueType::floatValue;
    if (rangeUri == LV2_ATOM__Int)
        return ValueType::intValue;
    if (rangeUri == LV2_ATOM__Bool)
        return ValueType::boolValue;
    if (rangeUri == LV2_ATOM__Long)
        return ValueType::longValue;
    if (rangeUri == LV2_ATOM__Double)
        return ValueType::doubleValue;
    return std::nullopt;
}

int PluginDescription::countPorts (PortType type, bool isInput) const
{
    return (int) std::count_if (ports.begin(), ports.end(),
                                [&] (const PortInfo& p) { return p.type == type && p.isInput == isInput; });
}

// Returns the first control output that reports latency, in port index order; inputs are skipped
// even when they are marked.
const PortInfo* PluginDescription::latencyPort() const
{
    for (const auto& p : ports)
        if (p.type == PortType::control && ! p.isInput && p.reportsLatency)
            return &p;
    return nullptr;
}

// An atom input designated lv2:control wins wherever it sits; otherwise the lowest-index atom
// input is used, or nullptr when there is none.
const PortInfo* PluginDescription::eventInput() const
{
    const PortInfo* found = nullptr;
    for (const auto& p : ports)
        if (p.type == PortType::atom && p.isInput)
        {
            if (p.designation == LV2_CORE__control)
                return &p;
            if (found == nullptr)
                found = &p;
        }
    return found;
}

// Linear scan in parameter order; the first match on either id or URI wins.
const ParameterInfo* PluginDescription::findParameter (const std::string& idOrUri) const
{
    for (const auto& p : parameters)
        if (p.id == idOrUri || p.uri == idOrUri)
            return &p;
    return nullptr;
}

World::World() : world (lilv_world_new()) {}

World::~World() { lilv_world_free (world); }

// An empty bundleDir loads everything and always succeeds here; a given directory must hold
// manifest.ttl, or nothing is loaded.
bool World::load (const std::string& bundleDir, std::string& error)
{
    if (bundleDir.empty())
    {
        lilv_world_load_all (world);
        return true;
    }

    std::error_code ec;
    // The error_code overloads keep filesystem failures from throwing; a failure in absolute() or
    // is_regular_file gives the same message.
    const auto path = std::filesystem::absolute (bundleDir, ec);
    if (ec || ! std::filesystem::is_regular_file (path / "manifest.ttl", ec))
    {
        error = "not an LV2 bundle (no manifest.ttl): " + bundleDir;
        return false;
    }
    // lilv wants a bundle URI that ends in a slash.
    auto dir = path.string();
    if (dir.back() != '/')
        dir += '/';
    const Node bundle (lilv_new_file_uri (world, nullptr, dir.c_str()));
    lilv_world_load_bundle (world, bundle.get());
    return true;
}

std::vector<std::string> World::pluginUris() const
{
    std::vector<std::string> result;
    const LilvPlugins* plugins = lilv_world_get_all_plugins (world);
    LILV_FOREACH (plugins, i, plugins)
    result.push_back (text (lilv_plugin_get_uri (lilv_plugins_get (plugins, i))));
    return result;
}

const LilvPlugin* World::findPlugin (const std::string& pluginUri) const
{
    const auto node = uri (world, pluginUri.c_str());
    // A URI that yields no node gives nullptr without a lookup.
    return node == nullptr ? nullptr : lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node.get());
}

// Collects what a host needs before instantiation; fails only when the plug-in is not found or
// lilv_plugin_verify rejects it, with the reason left in error.
std::optional<PluginDescription> World::describe (const std::string& pluginUri, std::string& error) const
{
    const LilvPlugin* plugin = findPlugin (pluginUri);
    if (plugin == nullptr)
    {
        error = "no LV2 plug-in with the URI " + pluginUri + " (set LV2_PATH or give the bundle)";
        return std::nullopt;
    }
    if (! lilv_plugin_verify (plugin))
    {
        error = "the plug-in's description is incomplete: " + pluginUri;
        return std::nullopt;
    }

    PluginDescription d;
    d.uri = pluginUri;
    const Node name (lilv_plugin_get_name (plugin));
    d.name = text (name.get());
    d.bundleUri = text (lilv_plugin_get_bundle_uri (plugin));

    const LilvNode* subject = lilv_plugin_get_uri (plugin);
    const auto typePredicate = uri (world, rdfType);
    const Nodes types (lilv_world_find_nodes (world, subject, typePredicate.get(), nullptr));
    d.types = texts (types.get());
    // Only an exact rdf:type of lv2:InstrumentPlugin counts; subclasses are not followed.
    d.isInstrument = std::find (d.types.begin(), d.types.end(), LV2_CORE__InstrumentPlugin) != d.types.end();

    const Nodes required (lilv_plugin_get_required_features (plugin));
    const Nodes optional (lilv_plugin_get_optional_features (plugin));
    const Nodes extensions (lilv_plugin_get_extension_data (plugin));
    d.requiredFeatures = texts (required.get());
    d.optionalFeatures = texts (optional.get());
    d.extensionData = texts (extensions.get());

    for (uint32_t i = 0, n = lilv_plugin_get_num_ports (plugin); i < n; ++i)
        d.ports.push_back (describePort (world, plugin, i));

    // Each data URI is parsed into a local path; one that does not parse as a file URI is skipped.
    const LilvNodes* dataUris = lilv_plugin_get_data_uris (plugin);
    LILV_FOREACH (nodes, i, dataUris)
    {
        char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_nodes_get (dataUris, i)), nullptr);
        if (path != nullptr)
            d.dataFiles.push_back (path);
        lilv_free (path);
    }

    const auto presetClass = uri (world, LV2_PRESETS__Preset);
    const Nodes presets (lilv_plugin_get_related (plugin, presetClass.get()));
    LILV_FOREACH (nodes, i, presets.get())
    {
        const LilvNode* preset = lilv_nodes_get (presets.get(), i);
        // Loads the preset's own resource so that objectOf can find its rdfs:label in the world.
        lilv_world_load_resource (world, preset);
        d.presets.emplace_back (text (preset), text (objectOf (world, preset, rdfsLabel).get()));
    }

    const auto writable = uri (world, LV2_PATCH__writable);
    const Nodes parameterNodes (lilv_world_find_nodes (world, subject, writable.get(), nullptr));
    // lilv's order for these nodes is not the file order, so each parameter's position comes from
    // reading the plug-in's data files directly.
    const auto order = readWritableOrder (d.dataFiles, pluginUri);
    LILV_FOREACH (nodes, i, parameterNodes.get())
    {
        const LilvNode* node = lilv_nodes_get (parameterNodes.get(), i);
        // Blank-node and literal objects of patch:writable are skipped, so parameters holds URIs
        // only.
        if (! lilv_node_is_uri (node))
            continue;
        auto info = describeParameter (world, pluginUri, text (node));
        const auto at = std::find (order.begin(), order.end(), info.uri);
        // The position in file order, or -1 when the files did not list the parameter: with order
        // [a, b, c], c gets index 2.
        info.index = at == order.end() ? -1 : (int) (at - order.begin());
        d.parameters.push_back (std::move (info));
    }
    // Known indices first, in index order; any the files did not show keep lilv's order after them.
    std::stable_sort (d.parameters.begin(), d.parameters.end(), [] (const ParameterInfo& a, const ParameterInfo& b) {
        // Unknown (-1) maps to the largest int so it sorts after every known index; stable_sort
        // keeps ties in lilv's order.
        const auto key = [] (int index) { return index < 0 ? 0x7fffffff : index; };
        return key (a.index) < key (b.index);
    });
    return d;
}

} // namespace vh
