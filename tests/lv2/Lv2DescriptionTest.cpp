// What the built bundle tells a host, read back through lilv as hosts read it,
// against the parameter table and the factory programs.

#include "Presets.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <cstring>
#include <map>
#include <set>

namespace zeph::lv2::test
{
namespace
{
    // Owns one lilv node and frees it when it leaves scope. The conversion operator lets it be
    // passed wherever lilv expects a LilvNode*.
    struct Node
    {
        LilvNode* node;
        explicit Node (LilvNode* n) : node (n) {}
        ~Node() { lilv_node_free (node); }
        operator LilvNode*() const { return node; }
    };

    /** The unit a host should print beside each kind of value. */
    const char* expectedUnit (Params::Unit unit)
    {
        // Rate and frequency both map to hertz. A percent value has no unit, and nullptr tells the
        // caller to expect none on the port.
        switch (unit)
        {
            case Params::Unit::rate:
            case Params::Unit::frequency:
                return LV2_UNITS__hz;
            case Params::Unit::time:
                return LV2_UNITS__s;
            case Params::Unit::decibels:
                return LV2_UNITS__db;
            case Params::Unit::percent:
                return nullptr;
        }
        // Reached only by a value outside the enum's named cases, which is treated as having no
        // unit.
        return nullptr;
    }
} // namespace

TEST (Lv2Description, EveryParameterIsAControlPortWithItsRangeUnitAndScale)
{
    World w;
    // Every later call needs the plugin, so a bundle that does not describe pluginUri stops the
    // test here.
    ASSERT_NE (w.plugin, nullptr) << "the bundle at " << Paths::bundle() << " does not describe " << pluginUri;

    // The port count covers more than the parameters: parameter i sits at port firstControlPort +
    // i.
    ASSERT_EQ (lilv_plugin_get_num_ports (w.plugin), numPorts);

    Node controlClass (w.uri (LV2_CORE__ControlPort)), inputClass (w.uri (LV2_CORE__InputPort));
    Node unitPredicate (w.uri (LV2_UNITS__unit)), logarithmic (w.uri (LV2_PORT_PROPS__logarithmic));

    // Ranges of over two decades that start above zero move logarithmically.
    const std::set<std::string> logarithmicIDs { "lforate", "cutoff", "attack", "decay", "release" };

    for (int i = 0; i < Params::numParameters; ++i)
    {
        const auto& spec = Params::specs[i];
        SCOPED_TRACE (spec.id);

        const auto* port = lilv_plugin_get_port_by_index (w.plugin, firstControlPort + (uint32_t) i);
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (lilv_port_is_a (w.plugin, port, controlClass));
        EXPECT_TRUE (lilv_port_is_a (w.plugin, port, inputClass));
        // The port's symbol is the parameter id, and its name below is the display name.
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)), spec.id);

        Node name (lilv_port_get_name (w.plugin, port));
        EXPECT_STREQ (lilv_node_as_string (name), spec.name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // The three out-pointers receive new nodes or null. Wrapping them in Node frees them even
        // if the ASSERT below returns early.
        lilv_port_get_range (w.plugin, port, &def, &min, &max);
        Node d (def), lo (min), hi (max);
        ASSERT_TRUE (def && min && max);
        // Exact equality: the numbers written in the bundle must parse back to the same floats as
        // the table.
        EXPECT_EQ (lilv_node_as_float (def), spec.defaultValue);
        EXPECT_EQ (lilv_node_as_float (min), spec.min);
        EXPECT_EQ (lilv_node_as_float (max), spec.max);

        // The returned collection belongs to the caller and is freed below.
        LilvNodes* units = lilv_port_get_value (w.plugin, port, unitPredicate);
        // A unit that is expected must appear exactly once. A percent parameter must carry none.
        if (const auto* unit = expectedUnit (spec.unit))
        {
            ASSERT_EQ (lilv_nodes_size (units), 1u);
            EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get_first (units)), unit);
        }
        else
        {
            EXPECT_EQ (lilv_nodes_size (units), 0u);
        }
        lilv_nodes_free (units);

        // count() == 1 turns set membership into the bool that the property check gives.
        EXPECT_EQ (lilv_port_has_property (w.plugin, port, logarithmic), logarithmicIDs.count (spec.id) == 1);
    }
}

TEST (Lv2Description, FactoryPresetsSetExactlyThePortsTheirProgramsName)
{
    World w;
    ASSERT_NE (w.plugin, nullptr);

    Node presetClass (w.uri (LV2_PRESETS__Preset));
    Node comment (w.uri ("http://www.w3.org/2000/01/rdf-schema#comment"));
    // The resources related to the plugin and typed as presets must number exactly the factory
    // programs.
    LilvNodes* related = lilv_plugin_get_related (w.plugin, presetClass);
    const auto& presets = Presets::getFactoryPresets();
    EXPECT_EQ (lilv_nodes_size (related), presets.size());
    lilv_nodes_free (related);

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& preset = presets[(size_t) i];
        SCOPED_TRACE (preset.name);

        Node presetNode (w.uri (presetUri (i).toRawUTF8()));
        // The preset's own data is loaded into the world first, so the state built next can find
        // its port values.
        lilv_world_load_resource (w.world, presetNode);
        // The URID map feature lets lilv map the property keys the state reads.
        LilvState* state = lilv_state_new_from_world (w.world, &w.urids.mapFeature, presetNode);
        ASSERT_NE (state, nullptr);

        EXPECT_EQ (juce::String (lilv_state_get_label (state)), preset.name);

        // Ardour lists a preset with a comment as the plug-in's own, which a
        // user cannot delete.
        Node presetComment (lilv_world_get (w.world, presetNode, comment, nullptr));
        EXPECT_NE (presetComment.node, nullptr);

        // A program is partial: the preset sets its values, and no others,
        // and carries no plug-in state that would replace the rest.
        std::vector<std::pair<std::string, float>> ports;
        // The lambda captures nothing, so it converts to the C callback. The vector is passed
        // through the void* argument and cast back.
        lilv_state_emit_port_values (
            state, [] (const char* symbol, void* out, const void* value, uint32_t size, uint32_t)
            {
                // ASSERT inside the lambda returns only from that call, dropping a value whose
                // size is not that of a float.
                ASSERT_EQ (size, sizeof (float));
                float v;
                std::memcpy (&v, value, sizeof v);
                static_cast<decltype (ports)*> (out)->emplace_back (symbol, v);
            },
            &ports);
        // Zero properties means no stored plug-in state that could replace values the preset does
        // not name.
        EXPECT_EQ (lilv_state_get_num_properties (state), 0u);

        // Maps compare without regard to order, so the port values only need to match the preset's
        // set of id/value pairs.
        std::map<std::string, float> expected, got (ports.begin(), ports.end());
        for (const auto& [id, value] : preset.values)
            expected[id.toStdString()] = value;
        EXPECT_EQ (got, expected);

        lilv_state_free (state);
    }
}
} // namespace zeph::lv2::test
