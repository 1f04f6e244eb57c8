// What a host learns from the built bundle before and just after it starts the plug-in.
#include "HostTestSupport.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <sstream>

namespace
{

using namespace virltest;

class PluginDescription : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        world = std::make_unique<vh::World>();
        std::string error;
        // ASSERT_TRUE returns from this void function on failure, so description is never set if
        // the bundle fails to load, and the later ASSERT never runs.
        ASSERT_TRUE (world->load (bundleDir, error)) << error;
        description = world->describe (pluginUri, error);
        ASSERT_TRUE (description.has_value()) << error;
    }

    static void TearDownTestSuite()
    {
        // Released in the reverse of the order SetUpTestSuite created them: the description first,
        // then the world it was read from.
        description.reset();
        world.reset();
    }

    static inline std::unique_ptr<vh::World> world;
    static inline std::optional<vh::PluginDescription> description;
};

TEST_F (PluginDescription, LV2PathHoldsExactlyOnePluginWithTheUri)
{
    ::setenv ("LV2_PATH", lv2Dir.c_str(), 1);
    vh::World pathWorld;
    std::string error;
    // The empty bundle argument leaves the search to LV2_PATH, so this checks the installed folder
    // rather than the bundle loaded in the suite setup.
    ASSERT_TRUE (pathWorld.load ("", error)) << error;
    const auto uris = pathWorld.pluginUris();
    EXPECT_EQ (std::count (uris.begin(), uris.end(), pluginUri), 1);
    // Together with the count above, this means the URI appears once and nothing else is in the
    // folder.
    EXPECT_EQ (uris.size(), 1u) << "the bundle folder should hold one plug-in";
}

TEST_F (PluginDescription, IsAnInstrumentWithMidiInAndStereoOut)
{
    const auto& d = *description;
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.countPorts (vh::PortType::audio, true), 0);
    // 18 is the Main pair plus a left and right port for each of the 8 lanes.
    EXPECT_EQ (d.countPorts (vh::PortType::audio, false), 18) << "the main output and a stereo output per lane";
    EXPECT_EQ (d.countPorts (vh::PortType::atom, true), 1);

    const auto* in = d.eventInput();
    ASSERT_NE (in, nullptr);
    EXPECT_TRUE (in->supportsMidi);
    EXPECT_TRUE (in->supportsTime);
    EXPECT_TRUE (in->supportsPatch);
    // 126 parameters at 72 bytes each gives a floor of 9072 bytes for the host's event buffer.
    EXPECT_GE (in->minimumSize, 126u * 72u) << "room for a patch:Set of every parameter";

    const auto* latency = d.latencyPort();
    ASSERT_NE (latency, nullptr);
    EXPECT_FALSE (latency->isInput);

    // The groove goes out as MIDI on the atom output.
    const auto midiOut = std::find_if (d.ports.begin(), d.ports.end(), [] (const vh::PortInfo& p) {
        return p.type == vh::PortType::atom && ! p.isInput && p.supportsMidi;
    });
    EXPECT_NE (midiOut, d.ports.end());
}

// Hosts list ports by name, and JACK, Qtractor and Ardour's pin view never show the port groups:
// the names alone must say what each port carries. The symbols are what projects store.
TEST_F (PluginDescription, PortsAreNamedAfterWhatTheyCarryUnderTheirOldSymbols)
{
    // Index (port - 1) / 2 maps ports 1 and 2 to Main, 3 and 4 to KICK, and 17 and 18 to SPÖKE.
    // Odd ports get " L" and even ports get " R".
    const char* buses[] = { "Main", "KICK", "BAS", "KLICK", "TICK", "RÖST", "TON", "LUFT", "SPÖKE" };
    std::map<std::string, std::string> expected { { "in", "MIDI in" }, { "out", "Groove out" } };
    for (int port = 1; port <= 18; ++port)
        expected["audio_out_" + std::to_string (port)] =
            std::string (buses[(port - 1) / 2]) + (port % 2 == 1 ? " L" : " R");

    std::map<std::string, std::string> named;
    for (const auto& p : description->ports)
        if (p.type == vh::PortType::audio || p.type == vh::PortType::atom)
            named[p.symbol] = p.name;
    EXPECT_EQ (named, expected);
}

// What a host's plug-in browser shows beside the name, and the licence a packager looks for.
TEST_F (PluginDescription, DescribesItselfInOneLineAndNamesItsLicence)
{
    const auto* plugin = world->findPlugin (pluginUri);
    ASSERT_NE (plugin, nullptr);
    // Returns an empty string when the plug-in lacks the property, so a missing value fails the
    // comparison instead of dereferencing null. Both nodes are freed on every call.
    const auto valueOf = [&] (const char* predicate) {
        LilvNode* property = lilv_new_uri (world->lilv(), predicate);
        LilvNode* value = lilv_world_get (world->lilv(), lilv_plugin_get_uri (plugin), property, nullptr);
        std::string text = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        lilv_node_free (property);
        return text;
    };
    const auto description = valueOf ("http://usefulinc.com/ns/doap#description");
    EXPECT_NE (description.find ("minimal-techno instrument"), std::string::npos) << description;
    EXPECT_EQ (description.find ('\n'), std::string::npos) << "one line";
    // The comment property must match the description exactly, because some hosts show one and
    // some the other.
    EXPECT_EQ (valueOf ("http://www.w3.org/2000/01/rdf-schema#comment"), description);
    EXPECT_EQ (valueOf ("http://usefulinc.com/ns/doap#license"), "https://spdx.org/licenses/AGPL-3.0-or-later");
}

TEST_F (PluginDescription, LatencyPortReads64AfterOneRun)
{
    vh::World runWorld;
    std::string error;
    auto instance = makeInstance (runWorld, error);
    ASSERT_NE (instance, nullptr) << error;
    // One block of 256 frames with no events is enough for the plug-in to write its latency port.
    ASSERT_TRUE (instance->run (256, {}, error)) << error;
    ASSERT_TRUE (instance->latency().has_value());
    EXPECT_EQ (*instance->latency(), 64.0f);
}

// lv2_validate's findings, each with the statement it is about.
struct Finding
{
    // Filled in order by parseFindings from the indented lines that follow an "error: " line.
    std::string message, subject, predicate, object;
};

std::vector<Finding> parseFindings (const std::string& output)
{
    std::vector<Finding> findings;
    std::istringstream in (output);
    std::string line;
    while (std::getline (in, line))
    {
        // rfind with position 0 is a starts-with test. Both prefixes are 7 characters long, so
        // substr(7) keeps the text after them.
        if (line.rfind ("error: ", 0) == 0)
            findings.push_back ({ line.substr (7), {}, {}, {} });
        else if (! findings.empty() && line.rfind ("       ", 0) == 0)
        {
            auto& f = findings.back();
            // Each indented line fills the first empty field among subject, predicate and object.
            // A fourth indented line overwrites object, and indented lines before any error are
            // dropped.
            auto& field = f.subject.empty() ? f.subject : f.predicate.empty() ? f.predicate : f.object;
            field = line.substr (7);
        }
    }
    return findings;
}

TEST_F (PluginDescription, Lv2ValidateFindsNothing)
{
    std::string files;
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        files += " '" + bundleDir + "/" + name + "'";
    const auto [status, output] = runCommand ("lv2_validate" + files);
    ASSERT_NE (status, -1) << "could not run lv2_validate";
    // "Failed to" means lv2_validate could not read a file, which would otherwise yield no
    // findings and pass silently.
    ASSERT_EQ (output.find ("Failed to"), std::string::npos) << output;
    for (const auto& f : parseFindings (output))
        ADD_FAILURE() << f.message << "\n  " << f.subject << "\n  " << f.predicate << "\n  " << f.object;
}

TEST_F (PluginDescription, OffersNoPresetWithoutAName)
{
    // The loop names each unlabelled preset; the check after it fails if any preset exists at all.
    for (const auto& [uri, label] : description->presets)
        EXPECT_FALSE (label.empty()) << uri << " would be a blank entry in the host's preset list";
    EXPECT_TRUE (description->presets.empty()) << "presets are chosen in the editor, not the host";
}

TEST_F (PluginDescription, ParametersMatchTheLayoutInHostIndexOrder)
{
    const auto expected = expectedParameters();
    const auto& actual = description->parameters;
    ASSERT_EQ (expected.size(), 126u);
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto& a = actual[i];
        SCOPED_TRACE ("host index " + std::to_string (i) + ", expected " + e.id);
        // Parameters must be listed in host index order, so a position and its index agree.
        EXPECT_EQ (a.index, (int) i);
        EXPECT_EQ (a.id, e.id);
        EXPECT_EQ (a.uri, pluginUri + ":" + e.id);
        EXPECT_EQ (a.label, e.label);
        EXPECT_NEAR (a.minimum, e.minimum, 1.0e-5);
        EXPECT_NEAR (a.maximum, e.maximum, 1.0e-5);
        EXPECT_NEAR (a.defaultValue, e.defaultValue, 1.0e-5);

        // Hosts draw and automate a parameter by its range: a switch, whole numbers or a slider.
        EXPECT_EQ (a.type, std::optional (e.type)) << a.range;
        EXPECT_FALSE (a.hasPortProperty) << "lv2:portProperty is for ports; hosts ignore it on parameters";

        std::vector<std::string> items;
        for (const auto& point : a.scalePoints)
            items.push_back (point.label);
        EXPECT_EQ (items, e.items);
        // Scale point values must count up from 0 in list order, so item k is selected by the
        // value k.
        for (size_t k = 0; k < a.scalePoints.size(); ++k)
            EXPECT_EQ (a.scalePoints[k].value, (float) k);
    }
    EXPECT_EQ (description->findParameter ("l0_niva")->index, 22);
    // 125 is the last index of the 126, so this lane parameter closes the list.
    EXPECT_EQ (description->findParameter ("l7_lada")->index, 125);
}

// Hosts read a switch's bounds in two ways: as booleans (lilv_node_as_bool, Qtractor), which sees the
// integers 0 and 1 both as false, or as numbers (Ardour), which skips a boolean and takes 0..1. Either
// way a switch must run from off to on, and a host that reads numbers keeps its default.
TEST_F (PluginDescription, SwitchesRunFromOffToOnWhetherReadAsBooleansOrNumbers)
{
    // A separate raw lilv world reads the bound nodes straight from the Turtle, before any
    // conversion by vh::World.
    LilvWorld* lilv = lilv_world_new();
    // lilv expects a bundle URI to end in a slash.
    LilvNode* bundle = lilv_new_file_uri (lilv, nullptr, (bundleDir + "/").c_str());
    lilv_world_load_bundle (lilv, bundle);
    LilvNode* plugin = lilv_new_uri (lilv, pluginUri.c_str());
    // lilv_world_load_resource returns the number of files loaded, or -1 on error; 0 would mean no
    // file describes the plug-in.
    ASSERT_GT (lilv_world_load_resource (lilv, plugin), 0) << "the plug-in's description";
    LilvNode* minimum = lilv_new_uri (lilv, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri (lilv, LV2_CORE__maximum);
    // Returns an owned node, or null when the parameter lacks the predicate; the caller frees it.
    const auto value = [&] (const std::string& id, const LilvNode* predicate) {
        LilvNode* subject = lilv_new_uri (lilv, (pluginUri + ":" + id).c_str());
        LilvNode* node = lilv_world_get (lilv, subject, predicate, nullptr);
        lilv_node_free (subject);
        return node;
    };

    int switches = 0;
    for (const auto& e : expectedParameters())
    {
        if (e.type != vh::ValueType::boolValue)
            continue;
        ++switches;
        SCOPED_TRACE (e.id);
        LilvNode* lo = value (e.id, minimum);
        LilvNode* hi = value (e.id, maximum);
        ASSERT_NE (lo, nullptr);
        ASSERT_NE (hi, nullptr);
        // lilv_node_as_bool reads any non-boolean node as false, so the maximum passes only if it
        // is written as a boolean true.
        EXPECT_FALSE (lilv_node_as_bool (lo));
        EXPECT_TRUE (lilv_node_as_bool (hi)) << "a host reading booleans could not turn it on";
        lilv_node_free (lo);
        lilv_node_free (hi);
        // As numbers (the description reads them as Ardour does).
        const auto* d = description->findParameter (e.id);
        ASSERT_NE (d, nullptr);
        // Exact comparison is safe here because 0 and 1 are exactly representable as floats.
        EXPECT_EQ (d->minimum, 0.0f);
        EXPECT_EQ (d->maximum, 1.0f);
        EXPECT_EQ (d->defaultValue, e.defaultValue);
    }
    // 18 switches: two global ones plus two per lane across 8 lanes.
    EXPECT_EQ (switches, 2 + 2 * 8) << "Radio, Följ MIDI and each lane's FRYS and TYST";

    lilv_node_free (maximum);
    lilv_node_free (minimum);
    lilv_node_free (plugin);
    lilv_node_free (bundle);
    lilv_world_free (lilv);
}

} // namespace
