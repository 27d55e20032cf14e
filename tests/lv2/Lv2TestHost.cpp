/*
 * Implements a small lilv-based LV2 host for the tests. World loads the bundle named by
 * Paths::bundle() and finds the plug-in by pluginUri. Instance instantiates it with URID map and
 * unmap, buffer-size options and boundedBlockLength, connects ports by symbol and activates it.
 * Tests queue MIDI with midi(), which opens an atom sequence in a fixed buffer; run() closes that
 * sequence, runs the plug-in, appends its output and leaves an empty sequence behind. State goes
 * through lilv with control values read and written by control(), or straight through the
 * plug-in's state interface, and valuesInChunk decodes a chunk in a fresh ZephProcessor.
 */
#include "lv2/Lv2TestHost.h"

#include "PluginProcessor.h"
#include "lv2/Lv2Ports.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zeph::lv2::test
{
std::string& Paths::bundle()
{
    // A function-local static exists before main parses the command line, and main assigns through
    // the returned reference.
    static std::string path;
    return path;
}

std::string& Paths::fixtures()
{
    static std::string path;
    return path;
}

World::World() : world (lilv_world_new())
{
    // The bundle is loaded as a directory URI, so a trailing slash is added to the path.
    auto* bundleNode = lilv_new_file_uri (world, nullptr, (Paths::bundle() + "/").c_str());
    lilv_world_load_bundle (world, bundleNode);
    lilv_node_free (bundleNode);

    auto* pluginNode = uri (pluginUri);
    // plugin stays null when the loaded bundle does not describe pluginUri.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNode);
    lilv_node_free (pluginNode);
}

World::~World()
{
    // Freeing the world also ends the lifetime of plugin, which the world owns.
    lilv_world_free (world);
}

LilvNode* World::uri (const char* text) const
{
    return lilv_new_uri (world, text);
}

Instance::Instance (World& w, double sampleRate, int32_t maxBlockLength)
    : world (w), maxBlock (maxBlockLength)
{
    auto& urids = world.urids;
    const auto intType = urids.map (LV2_ATOM__Int);
    // The options point at the maxBlock and sequenceSize members, so the plug-in sees their
    // current values for as long as this Instance lives.
    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock };
    options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize };
    // An all-zero entry ends the options list.
    options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    mapFeature = { LV2_URID__map, &urids.mapFeature };
    unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // boundedBlockLength carries no data; its presence is the whole feature.
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The list is null-terminated and kept as a member because saveState, restoreState and
    // storedChunk pass it to the plug-in again.
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // On failure instance stays null and construction stops here. The destructor checks for this,
    // and tests assert on it.
    instance = lilv_plugin_instantiate (world.plugin, sampleRate, features.data());
    if (instance == nullptr)
        return;

    const auto numPorts = lilv_plugin_get_num_ports (world.plugin);
    controls.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (world.plugin, nullptr, nullptr, defaults.data());

    // The output buffers hold at least 4096 frames, so with maxBlock 256 they hold 4096 and runs
    // up to that length need no reconnect.
    outL.assign ((size_t) std::max (maxBlock, 4096), 0.0f);
    outR.assign (outL.size(), 0.0f);

    // Any port other than the three named ones is taken as a control port and bound to its own
    // slot in controls, which starts at the port's default.
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);
        const auto* symbol = lilv_node_as_string (lilv_port_get_symbol (world.plugin, port));
        controls[i] = defaults[i];

        if (std::strcmp (symbol, "out_left") == 0)
            lilv_instance_connect_port (instance, i, outL.data());
        else if (std::strcmp (symbol, "out_right") == 0)
            lilv_instance_connect_port (instance, i, outR.data());
        else if (std::strcmp (symbol, "midi_in") == 0)
            lilv_instance_connect_port (instance, i, sequence.data());
        else
            lilv_instance_connect_port (instance, i, &controls[i]);
    }

    lv2_atom_forge_init (&forge, &urids.mapFeature);
    // Activation comes after every port is connected.
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

float& Instance::control (const char* symbol)
{
    // The symbol is looked up on each call, and an unknown one throws. The returned reference is
    // the port's buffer, so writing it changes what the plug-in reads on its next run.
    auto* symbolNode = lilv_new_string (world.world, symbol);
    const auto* port = lilv_plugin_get_port_by_symbol (world.plugin, symbolNode);
    lilv_node_free (symbolNode);
    if (port == nullptr)
        throw std::runtime_error (std::string ("no port ") + symbol);
    return controls[lilv_port_get_index (world.plugin, port)];
}

void Instance::openSequence()
{
    // Opening lazily lets several midi() calls append to one sequence; opening it again would
    // reset the forge to the start of the buffer.
    if (sequenceOpen)
        return;
    lv2_atom_forge_set_buffer (&forge, sequence.data(), sequence.size());
    // Unit 0 gives event times in audio frames.
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    sequenceOpen = true;
}

void Instance::midi (int64_t frame, std::initializer_list<uint8_t> bytes, uint32_t declaredSize)
{
    openSequence();
    lv2_atom_forge_frame_time (&forge, frame);
    // The atom header may declare fewer bytes than are written. For example, bytes {0x90, 60, 100}
    // with declaredSize 2 give a header of 2, while all 3 bytes advance the sequence.
    lv2_atom_forge_atom (&forge, declaredSize > 0 ? declaredSize : (uint32_t) bytes.size(), world.urids.map (LV2_MIDI__MidiEvent));
    lv2_atom_forge_write (&forge, bytes.begin(), (uint32_t) bytes.size());
}

void Instance::run (uint32_t numSamples, size_t* allocations)
{
    openSequence();
    // openSequence comes first so that a run with no queued events still hands the plug-in a
    // well-formed empty sequence.
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    sequenceOpen = false;

    // Growing the vectors may move their storage, so both outputs are reconnected by their fixed
    // port indices.
    if (numSamples > outL.size())
    {
        outL.resize (numSamples);
        outR.resize (numSamples);
        lilv_instance_connect_port (instance, audioOutLeftPort, outL.data());
        lilv_instance_connect_port (instance, audioOutRightPort, outR.data());
    }

    if (allocations != nullptr)
    {
        // The counter's scope covers only the plug-in's run, not the host's appends after it.
        ScopedAllocationCounter counter;
        lilv_instance_run (instance, numSamples);
        *allocations = counter.count();
    }
    else
    {
        lilv_instance_run (instance, numSamples);
    }
    // left and right grow across runs; each run appends exactly numSamples frames.
    left.insert (left.end(), outL.begin(), outL.begin() + numSamples);
    right.insert (right.end(), outR.begin(), outR.begin() + numSamples);

    // An empty sequence for the next run unless the test adds events.
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (sequence.data());
    // A size of just the body (unit and padding) means zero events, so the buffer holds a valid
    // empty sequence between runs.
    seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
}

LilvState* Instance::saveState()
{
    // Returns a new state that the caller owns. lilv gathers port values through the callback and
    // the plug-in's own state through its state interface.
    return lilv_state_new_from_instance (
        world.plugin, instance, &world.urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
        [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
        {
            auto* host = static_cast<Instance*> (self);
            *size = sizeof (float);
            *type = host->world.urids.map (LV2_ATOM__Float);
            // Points lilv at the port's slot in controls, typed as a 32-bit float.
            return &host->control (symbol);
        },
        this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
}

void Instance::restoreState (const LilvState* state)
{
    lilv_state_restore (
        state, instance,
        [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
        {
            auto* host = static_cast<Instance*> (self);
            // Values of any other size or type are skipped without notice.
            if (size == sizeof (float) && type == host->world.urids.map (LV2_ATOM__Float))
                std::memcpy (&host->control (symbol), value, sizeof (float));
        },
        this, 0, features.data());
}

std::vector<uint8_t> Instance::storedChunk()
{
    // The callback cannot capture, so the URID map and the output travel together through the
    // handle.
    struct Capture
    {
        UridMap& urids;
        std::vector<uint8_t> chunk;
    } capture { world.urids, {} };

    // Without a state interface the result is an empty chunk.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return {};

    state->save (
        lilv_instance_get_handle (instance),
        [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
        {
            auto& c = *static_cast<Capture*> (handle);
            // Only a Chunk stored under stateKey is kept; other keys are ignored, and if that key
            // is stored twice the later value wins. Every store reports success.
            if (key == c.urids.map (stateKey) && type == c.urids.map (LV2_ATOM__Chunk))
                c.chunk.assign (static_cast<const uint8_t*> (value), static_cast<const uint8_t*> (value) + size);
            return LV2_STATE_SUCCESS;
        },
        &capture, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());

    return capture.chunk;
}

std::vector<float> Instance::values()
{
    // Round-trips the plug-in's current state through a separate processor.
    return valuesInChunk (storedChunk());
}

std::vector<float> valuesInChunk (const std::vector<uint8_t>& chunk)
{
    // A fresh processor, so no earlier state leaks into the decoded values.
    ZephProcessor processor;
    processor.setStateInformation (chunk.data(), (int) chunk.size());

    std::vector<float> values;
    for (const auto& spec : Params::specs)
        values.push_back (processor.apvts.getRawParameterValue (spec.id)->load());
    return values;
}
} // namespace zeph::lv2::test
