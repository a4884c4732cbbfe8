// Reads the built Ceilora.lv2 the way LV2 hosts find plug-ins, through lilv, and checks it with the
// LV2 project's own tools: what a host sees of the bundle before it runs any of its code.

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
    const std::string bundlePath = CEILORA_LV2_BUNDLE;
    constexpr auto pluginUri = "urn:pelmar:ceilora";
    constexpr auto lv2Core = "http://lv2plug.in/ns/lv2core#";
    constexpr auto patch = "http://lv2plug.in/ns/ext/patch#";
    constexpr auto rdfs = "http://www.w3.org/2000/01/rdf-schema#";

    /** Runs a command line through the shell and gives back what it printed (both streams). */
    std::string outputOf (const std::string& commandLine)
    {
        std::string output;
        std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen ((commandLine + " 2>&1").c_str(), "r"), pclose);
        std::array<char, 4096> chunk {};

        while (pipe != nullptr && fgets (chunk.data(), (int) chunk.size(), pipe.get()) != nullptr)
            output += chunk.data();

        return output;
    }

    std::string shellQuoted (const std::string& text)
    {
        std::string quoted = "'";

        for (const auto c : text)
            quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);

        return quoted + "'";
    }

    /** The built bundle loaded into a lilv world of its own, as a host's scan loads it. */
    class Lv2Bundle : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            world = lilv_world_new();
            auto* bundleUri = lilv_new_file_uri (world, nullptr, (bundlePath + "/").c_str());
            lilv_world_load_bundle (world, bundleUri);
            lilv_node_free (bundleUri);

            auto* uri = lilv_new_uri (world, pluginUri);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

            // Hosts read a plug-in's data files when they first ask about it; the tests ask the
            // world directly, so the files are read up front.
            lilv_world_load_resource (world, uri);
            lilv_node_free (uri);
        }

        static void TearDownTestSuite()
        {
            nodes.clear();
            lilv_world_free (world);
        }

        void SetUp() override
        {
            ASSERT_NE (plugin, nullptr) << "an LV2 host finds no plug-in <" << pluginUri << "> in " << bundlePath;
        }

        /** A node for a URI, freed with the test. */
        static const LilvNode* uri (const std::string& text)
        {
            nodes.emplace_back (lilv_new_uri (world, text.c_str()), lilv_node_free);
            return nodes.back().get();
        }

        /** The values of subject's property, as text. RDF gives them no order, so neither does this. */
        static std::multiset<std::string> values (const LilvNode* subject, const std::string& property)
        {
            std::multiset<std::string> found;
            auto* nodesFound = lilv_world_find_nodes (world, subject, uri (property), nullptr);

            LILV_FOREACH (nodes, i, nodesFound)
                found.insert (lilv_node_as_string (lilv_nodes_get (nodesFound, i)));

            lilv_nodes_free (nodesFound);
            return found;
        }

        static std::string value (const LilvNode* subject, const std::string& property)
        {
            const auto found = values (subject, property);
            return found.size() == 1 ? *found.begin() : "(" + std::to_string (found.size()) + " values)";
        }

        static std::string text (LilvNode* node)
        {
            const std::string result = node != nullptr ? lilv_node_as_string (node) : "(none)";
            lilv_node_free (node);
            return result;
        }

        static inline LilvWorld* world = nullptr;
        static inline const LilvPlugin* plugin = nullptr;
        static inline std::vector<std::unique_ptr<LilvNode, void (*) (LilvNode*)>> nodes;
    };
}

TEST_F (Lv2Bundle, NamesCeiloraByPelmarWithoutEmptyContactLinks)
{
    EXPECT_TRUE (lilv_plugin_verify (plugin));
    EXPECT_EQ (text (lilv_plugin_get_name (plugin)), "Ceilora");
    EXPECT_EQ (text (lilv_plugin_get_author_name (plugin)), "Pelmar");
    EXPECT_EQ (text (lilv_plugin_get_author_email (plugin)), "(none)") << "hosts would show a link to the TTL file as the vendor's e-mail";
    EXPECT_EQ (text (lilv_plugin_get_author_homepage (plugin)), "(none)") << "hosts would show a link to the TTL file as the vendor's website";
    EXPECT_EQ (value (lilv_plugin_get_uri (plugin), "http://usefulinc.com/ns/doap#description"), "Look-ahead peak limiter");
    EXPECT_EQ (std::string (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin)))), std::string (lv2Core) + "Plugin");

    // What a host must provide, and that it may run the plug-in in its real-time thread.
    std::set<std::string> required;
    auto* features = lilv_plugin_get_required_features (plugin);

    LILV_FOREACH (nodes, i, features)
        required.insert (lilv_node_as_uri (lilv_nodes_get (features, i)));

    lilv_nodes_free (features);
    EXPECT_EQ (required, (std::set<std::string> { "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/ext/options#options",
                                                  "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" }));
    EXPECT_TRUE (lilv_plugin_has_feature (plugin, uri (std::string (lv2Core) + "hardRTCapable")));
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, uri ("http://lv2plug.in/ns/ext/state#interface")));
}

TEST_F (Lv2Bundle, HasStereoAudioPortsAndTheControlPortsAHostConnects)
{
    // Kinds and designations are URIs below http://lv2plug.in/ns/. A host need not connect an
    // optional port; hosts that connect only audio and control ports leave the atom ports alone.
    struct ExpectedPort
    {
        const char* symbol;
        bool input;
        const char* kind;
        const char* designation;
        bool optional;
    };

    // The parameters' ports come last, so that every index a host saved before them still holds.
    const ExpectedPort expected[] {
        { "audio_in_1",   true,  "lv2core#AudioPort",   "ext/port-groups#left",  false },
        { "audio_in_2",   true,  "lv2core#AudioPort",   "ext/port-groups#right", false },
        { "audio_out_1",  false, "lv2core#AudioPort",   "ext/port-groups#left",  false },
        { "audio_out_2",  false, "lv2core#AudioPort",   "ext/port-groups#right", false },
        { "in",           true,  "ext/atom#AtomPort",   "lv2core#control",       true },
        { "out",          false, "ext/atom#AtomPort",   "lv2core#control",       true },
        { "latency",      false, "lv2core#ControlPort", "lv2core#latency",       true },
        { "freeWheeling", true,  "lv2core#ControlPort", "lv2core#freeWheeling",  true },
        { "enabled",      true,  "lv2core#ControlPort", "lv2core#enabled",       true },
        { "threshold",    true,  "lv2core#ControlPort", nullptr,                 false },
        { "lookahead",    true,  "lv2core#ControlPort", nullptr,                 false },
        { "release",      true,  "lv2core#ControlPort", nullptr,                 false },
        { "trim",         true,  "lv2core#ControlPort", nullptr,                 false },
        { "soft",         true,  "lv2core#ControlPort", nullptr,                 false },
    };

    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), std::size (expected));
    const auto prefixed = [] (const char* name)
    {
        return "http://lv2plug.in/ns/" + std::string (name);
    };

    for (uint32_t index = 0; index < std::size (expected); ++index)
    {
        const auto& want = expected[index];
        SCOPED_TRACE (std::string ("port ") + std::to_string (index) + " " + want.symbol);
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        ASSERT_NE (port, nullptr);

        EXPECT_EQ (std::string (lilv_node_as_string (lilv_port_get_symbol (plugin, port))), want.symbol);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, uri (std::string (lv2Core) + (want.input ? "InputPort" : "OutputPort"))));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, uri (prefixed (want.kind))));
        EXPECT_EQ (value (lilv_port_get_node (plugin, port), std::string (lv2Core) + "designation"),
                   want.designation != nullptr ? prefixed (want.designation) : "(0 values)");
        EXPECT_EQ (lilv_port_has_property (plugin, port, uri (std::string (lv2Core) + "connectionOptional")), want.optional);
    }

    // The host's bypass switch starts on (the plug-in processing), free-wheeling off.
    LilvNode* defaultValue = nullptr;
    lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, 8), &defaultValue, nullptr, nullptr);
    EXPECT_EQ (lilv_node_as_float (defaultValue), 1.0f);
    lilv_node_free (defaultValue);
}

TEST_F (Lv2Bundle, PublishesTheFiveLevelsAndTimesAsControlPortsAndTheBypassAsAPatchProperty)
{
    struct ExpectedParameter
    {
        const char* label;
        float minimum, maximum, defaultValue;
        const char* unit;
    };

    const std::map<std::string, ExpectedParameter> expectedPorts {
        { "threshold", { "Threshold (dBFS)", -24.0f, 0.0f,   -0.1f,  "db" } },
        { "lookahead", { "LookAhead (ms)",   0.0f,   10.0f,  3.0f,   "ms" } },
        { "release",   { "Release (ms)",     5.0f,   200.0f, 50.0f,  "ms" } },
        { "trim",      { "Output Trim (dB)", -24.0f, 24.0f,  0.0f,   "db" } },
        { "soft",      { "SoftClip (0..1)",  0.0f,   1.0f,   0.15f,  nullptr } },
    };

    for (const auto& [symbol, parameter] : expectedPorts)
    {
        SCOPED_TRACE ("port " + symbol);
        auto* symbolNode = lilv_new_string (world, symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode);
        lilv_node_free (symbolNode);
        ASSERT_NE (port, nullptr) << "a host that speaks only control ports could not set " << symbol;

        EXPECT_EQ (text (lilv_port_get_name (plugin, port)), parameter.label);
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        // Hosts take a port's default exactly as written; the plug-in compares port values with it.
        EXPECT_EQ (lilv_node_as_float (defaultValue), parameter.defaultValue);
        EXPECT_FLOAT_EQ (lilv_node_as_float (minimum), parameter.minimum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), parameter.maximum);

        for (auto* node : { defaultValue, minimum, maximum })
            lilv_node_free (node);

        EXPECT_EQ (value (lilv_port_get_node (plugin, port), "http://lv2plug.in/ns/extensions/units#unit"),
                   parameter.unit != nullptr ? "http://lv2plug.in/ns/extensions/units#" + std::string (parameter.unit) : "(0 values)");

        // One control per parameter: a port's parameter is no property as well.
        EXPECT_EQ (values (uri (std::string (pluginUri) + ":" + symbol), std::string (rdfs) + "label").size(), 0u);
    }

    const auto* self = lilv_plugin_get_uri (plugin);
    std::set<std::string> writable, readable;

    for (const auto& found : values (self, std::string (patch) + "writable"))
        writable.insert (found);

    for (const auto& found : values (self, std::string (patch) + "readable"))
        readable.insert (found);

    const std::set<std::string> wanted { std::string (pluginUri) + ":bypass" };
    EXPECT_EQ (writable, wanted) << "a host could not set the bypass, or sees a parameter twice";
    EXPECT_EQ (readable, wanted) << "a host could not follow the bypass, or sees a parameter twice";

    const auto* bypassProperty = uri (std::string (pluginUri) + ":bypass");
    EXPECT_EQ (value (bypassProperty, std::string (rdfs) + "label"), "Bypass");
    EXPECT_EQ (value (bypassProperty, std::string (rdfs) + "range"), "http://lv2plug.in/ns/ext/atom#Float");
    EXPECT_FLOAT_EQ (std::stof (value (bypassProperty, std::string (lv2Core) + "default")), 0.0f);

    // The bypass is a switch with named states.
    const auto* bypass = uri (std::string (pluginUri) + ":bypass");
    EXPECT_EQ (values (bypass, std::string (lv2Core) + "portProperty"),
               (std::multiset<std::string> { std::string (lv2Core) + "toggled", std::string (lv2Core) + "enumeration" }));
    EXPECT_EQ (values (bypass, std::string (lv2Core) + "scalePoint").size(), 2u);
}

TEST_F (Lv2Bundle, OffersTheFiveFactoryPresetsAsStatesAHostCanRestore)
{
    LV2_URID_Map map { nullptr, [] (LV2_URID_Map_Handle, const char* uriToMap) -> LV2_URID
    {
        static std::map<std::string, LV2_URID> urids;
        return urids.emplace (uriToMap, (LV2_URID) urids.size() + 1).first->second;
    } };

    // Hosts that apply only a preset's port values (and not its state) get these settings.
    const std::map<std::string, std::map<std::string, float>> expectedPortValues {
        { "Init",        { { "threshold", -0.1f }, { "lookahead", 3.0f }, { "release", 50.0f },  { "trim", 0.0f }, { "soft", 0.15f } } },
        { "Transparent", { { "threshold", -1.0f }, { "lookahead", 5.0f }, { "release", 80.0f },  { "trim", 0.5f }, { "soft", 0.1f } } },
        { "Aggressive",  { { "threshold", -3.0f }, { "lookahead", 2.0f }, { "release", 25.0f },  { "trim", 2.0f }, { "soft", 0.35f } } },
        { "Soft Touch",  { { "threshold", -2.0f }, { "lookahead", 4.0f }, { "release", 100.0f }, { "trim", 1.0f }, { "soft", 0.6f } } },
        { "Brick Wall",  { { "threshold", -0.1f }, { "lookahead", 8.0f }, { "release", 40.0f },  { "trim", 0.0f }, { "soft", 0.05f } } },
    };

    std::set<std::string> labels;
    auto* presets = lilv_plugin_get_related (plugin, uri ("http://lv2plug.in/ns/ext/presets#Preset"));

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        const auto label = value (preset, std::string (rdfs) + "label");
        labels.insert (label);

        // Declared as bundles that ship presets declare them, which hosts take for factory
        // presets: the manifest names the bundle's file that holds the preset's state.
        EXPECT_EQ (value (preset, std::string (rdfs) + "seeAlso"), text (lilv_new_file_uri (world, nullptr, (bundlePath + "/presets.ttl").c_str())))
            << label;

        lilv_world_load_resource (world, preset);

        // The state holds one property, the number of the plug-in's own program (which the host
        // tests apply through JUCE's LV2 hosting), and the values of the parameters' ports.
        auto* state = lilv_state_new_from_world (world, &map, preset);
        ASSERT_NE (state, nullptr) << "a host cannot load the preset " << label;
        EXPECT_EQ (std::string (lilv_node_as_uri (lilv_state_get_plugin_uri (state))), pluginUri) << label;

        if (const auto expected = expectedPortValues.find (label); expected != expectedPortValues.end())
        {
            EXPECT_EQ (lilv_state_get_num_properties (state), 1u) << label;

            struct PortValues
            {
                std::map<std::string, float> values;
                LV2_URID floatType;
            } found { {}, map.map (nullptr, "http://lv2plug.in/ns/ext/atom#Float") };

            lilv_state_emit_port_values (state, [] (const char* symbol, void* context, const void* portValue, uint32_t size, uint32_t type)
            {
                auto& portValues = *static_cast<PortValues*> (context);

                if (size == sizeof (float) && type == portValues.floatType)
                    portValues.values[symbol] = *static_cast<const float*> (portValue);
            }, &found);

            EXPECT_EQ (found.values.size(), expected->second.size()) << label << " carries float values for other ports than the parameters'";

            for (const auto& [symbol, expectedValue] : expected->second)
            {
                if (found.values.count (symbol) == 0)
                    ADD_FAILURE() << label << " carries no float value for the port " << symbol;
                else
                    EXPECT_FLOAT_EQ (found.values.at (symbol), expectedValue) << label << ", port " << symbol;
            }
        }

        lilv_state_free (state);
    }

    lilv_nodes_free (presets);
    EXPECT_EQ (labels, (std::set<std::string> { "Init", "Transparent", "Aggressive", "Soft Touch", "Brick Wall" }));
}

// lv2_validate checks the TTL against the LV2 project's own schema. What it still reports
// comes from JUCE's generator, not from anything this project configures; the list may only shrink.
TEST (Lv2Tools, SchemaCheckFindsOnlyTheKnownFaultsOfJucesGenerator)
{
    if (std::string (CEILORA_LV2_VALIDATE).empty())
        GTEST_SKIP() << "lv2_validate is not installed";

    // Each error as its message and the URIs of the statement it is about.
    const std::multiset<std::string> knownErrors {
        // The plug-in carries doap:maintainer and doap:release without being typed doap:Project.
        "Subject not in domain <http://usefulinc.com/ns/doap#Project> urn:pelmar:ceilora http://usefulinc.com/ns/doap#maintainer",
        "Subject not in domain <http://usefulinc.com/ns/doap#Project> urn:pelmar:ceilora http://usefulinc.com/ns/doap#release",
        // The UI names a feature as extension data and an interface as a feature.
        "Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData> urn:pelmar:ceilora:UI "
            "http://lv2plug.in/ns/lv2core#extensionData http://lv2plug.in/ns/extensions/ui#noUserResize",
        "Object not in range <http://lv2plug.in/ns/lv2core#Feature> urn:pelmar:ceilora:UI "
            "http://lv2plug.in/ns/lv2core#optionalFeature http://lv2plug.in/ns/ext/options#interface",
        // The bypass parameter carries port properties.
        "Subject not in domain <http://lv2plug.in/ns/lv2core#Port> urn:pelmar:ceilora:bypass "
            "http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#enumeration",
        "Subject not in domain <http://lv2plug.in/ns/lv2core#Port> urn:pelmar:ceilora:bypass "
            "http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#toggled",
        // Each of the five presets' program number is a state property that no TTL defines or labels.
        "Use of undefined property urn:pelmar:ceilora:Program", "Property <urn:pelmar:ceilora:Program> has no label urn:pelmar:ceilora:Program",
        "Use of undefined property urn:pelmar:ceilora:Program", "Property <urn:pelmar:ceilora:Program> has no label urn:pelmar:ceilora:Program",
        "Use of undefined property urn:pelmar:ceilora:Program", "Property <urn:pelmar:ceilora:Program> has no label urn:pelmar:ceilora:Program",
        "Use of undefined property urn:pelmar:ceilora:Program", "Property <urn:pelmar:ceilora:Program> has no label urn:pelmar:ceilora:Program",
        "Use of undefined property urn:pelmar:ceilora:Program", "Property <urn:pelmar:ceilora:Program> has no label urn:pelmar:ceilora:Program",
    };

    const auto output = outputOf (std::string (CEILORA_LV2_VALIDATE) + " " + shellQuoted (bundlePath + "/manifest.ttl") + " "
                                  + shellQuoted (bundlePath + "/dsp.ttl") + " " + shellQuoted (bundlePath + "/ui.ttl") + " "
                                  + shellQuoted (bundlePath + "/presets.ttl"));

    // An error is a line "error: <message>", then the statement's subject, property and object,
    // indented on lines of their own; blank nodes (named anew each run) and literals have no colon.
    std::multiset<std::string> errors;
    std::istringstream lines (output);
    std::string line, current;

    while (std::getline (lines, line))
    {
        const auto isTerm = line.rfind ("       ", 0) == 0;

        if (! current.empty() && (line.rfind ("error: ", 0) == 0 || (! isTerm && ! line.empty())))
            errors.insert (std::exchange (current, {}));

        if (line.rfind ("error: ", 0) == 0)
            current = line.substr (7);
        else if (! current.empty() && isTerm && line.find (':') != std::string::npos)
            current += " " + line.substr (7);
    }

    if (! current.empty())
        errors.insert (current);

    for (const auto& error : errors)
        EXPECT_EQ (errors.count (error), knownErrors.count (error)) << "lv2_validate reports a new fault: " << error;

    for (const auto& known : knownErrors)
        EXPECT_EQ (errors.count (known), knownErrors.count (known)) << "fixed, so take it off the list: " << known;

    EXPECT_EQ (errors.size(), 16u) << output;
}

TEST (Lv2Tools, Lv2infoListsThePluginWithItsFivePresets)
{
    if (std::string (CEILORA_LV2INFO).empty())
        GTEST_SKIP() << "lv2info is not installed";

    const auto folder = bundlePath.substr (0, bundlePath.find_last_of ('/'));
    const auto output = outputOf ("LV2_PATH=" + shellQuoted (folder) + " " + CEILORA_LV2INFO + " " + pluginUri);

    for (const auto* line : { "\tName:              Ceilora\n", "\tAuthor:            Pelmar\n", "\tPresets: \n",
                              "\t         Init\n", "\t         Transparent\n", "\t         Aggressive\n",
                              "\t         Soft Touch\n", "\t         Brick Wall\n", "\tHas latency:       yes, reported by port 6\n" })
        EXPECT_NE (output.find (line), std::string::npos) << "missing \"" << line << "\" in\n" << output;

    for (const auto* absent : { "Author Email", "Author Homepage" })
        EXPECT_EQ (output.find (absent), std::string::npos) << absent << " shown in\n" << output;
}
