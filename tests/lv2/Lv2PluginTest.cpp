// The plug-in in a host: ports, MIDI and state through the LV2 interface,
// against the processor driven directly.

#include "PluginProcessor.h"
#include "Presets.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zeph::lv2::test
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int32_t maxBlock = 256;

    /** The processor as the reference: the same values set as a program sets
        them, the same events, the same pieces of a block. */
    struct Reference
    {
        Reference()
        {
            processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
            processor.prepareToPlay (sampleRate, maxBlock);
        }

        void set (const char* id, float value)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        void render (int numSamples, std::vector<std::pair<int, juce::MidiMessage>> events = {})
        {
            int start = 0;
            do
            {
                const int length = std::min (numSamples - start, (int) maxBlock);
                juce::MidiBuffer midi;
                for (const auto& [frame, message] : events)
                    if ((frame >= start || start == 0) && (frame < start + length || start + length == numSamples))
                        midi.addEvent (message, juce::jlimit (0, std::max (0, length - 1), frame - start));

                juce::AudioBuffer<float> buffer (2, length);
                processor.processBlock (buffer, midi);
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
                right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + length);
                start += length;
            } while (start < numSamples);
        }

        ZephProcessor processor;
        std::vector<float> left, right;
    };

    /** The largest difference between two renders, and where it is. */
    ::testing::AssertionResult sameSamples (const std::vector<float>& got, const std::vector<float>& expected)
    {
        if (got.size() != expected.size())
            return ::testing::AssertionFailure() << got.size() << " samples, expected " << expected.size();
        for (size_t i = 0; i < got.size(); ++i)
            if (std::memcmp (&got[i], &expected[i], sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "sample " << i << " is " << got[i] << ", the processor gives " << expected[i];
        return ::testing::AssertionSuccess();
    }

    float peak (const std::vector<float>& samples, size_t from = 0)
    {
        float p = 0.0f;
        for (size_t i = from; i < samples.size(); ++i)
            p = std::max (p, std::abs (samples[i]));
        return p;
    }

    using Settings = std::vector<std::pair<juce::String, float>>;

    /** The values a processor holds, as its saved state has them, after a
        fresh one is given these settings (and first a program, if any). */
    std::vector<float> expectedValues (const Settings& settings, int program = -1)
    {
        ZephProcessor processor;
        if (program >= 0)
            processor.setCurrentProgram (program);
        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return valuesInChunk ({ (const uint8_t*) state.getData(), (const uint8_t*) state.getData() + state.getSize() });
    }
} // namespace

TEST (Lv2Plugin, PlaysAsTheProcessorDoesWithPortChangesBetweenBlocks)
{
    World w;
    Instance host (w, sampleRate, maxBlock);
    ASSERT_NE (host.instance, nullptr);
    Reference reference;

    // Notes inside a block, a port change between blocks, a block longer
    // than the plug-in renders at once, an empty block carrying a note, a
    // port that holds no number.
    host.midi (10, { 0x90, 60, 100 });
    host.midi (100, { 0x90, 67, 90 });
    host.run (256);
    reference.render (256, { { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                             { 100, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) } });

    host.control ("cutoff") = 800.0f;
    host.control ("morph") = 0.9f;
    host.run (256);
    reference.set ("cutoff", 800.0f);
    reference.set ("morph", 0.9f);
    reference.render (256);

    host.midi (0, { 0x90, 72, 80 });
    host.run (0);
    reference.render (0, { { 0, juce::MidiMessage::noteOn (1, 72, (juce::uint8) 80) } });

    host.control ("reso") = std::nanf ("");
    host.control ("volume") = -3.0f;
    host.midi (300, { 0x80, 60, 0 });
    host.midi (590, { 0x80, 67, 0 });
    host.midi (900, { 0x80, 72, 0 });
    host.run (600);
    reference.set ("reso", Params::Default::reso);
    reference.set ("volume", -3.0f);
    reference.render (600, { { 300, juce::MidiMessage::noteOff (1, 60) },
                             { 590, juce::MidiMessage::noteOff (1, 67) },
                             { 900, juce::MidiMessage::noteOff (1, 72) } });

    // The port that held no number left its parameter at the default, which
    // the editor shows and the state saves.
    auto& reso = static_cast<Plugin*> (lilv_instance_get_handle (host.instance))->getParameter (5);
    ASSERT_EQ (reso.paramID, "reso");
    EXPECT_NEAR (reso.get(), Params::Default::reso, 1.0e-6f);

    EXPECT_GT (peak (host.left), 0.01f) << "the notes are not heard";
    EXPECT_TRUE (sameSamples (host.left, reference.left));
    EXPECT_TRUE (sameSamples (host.right, reference.right));

    EXPECT_EQ (host.values(), expectedValues ({ { "cutoff", 800.0f }, { "morph", 0.9f }, { "volume", -3.0f } }));
}

TEST (Lv2Plugin, RunMakesNoAllocationWhateverThePortsAndEventsHold)
{
    World w;
    Instance host (w, sampleRate, maxBlock);
    ASSERT_NE (host.instance, nullptr);
    host.run (maxBlock);

    const float portValues[] = { 0.0f, 1.0f, 20000.0f, -1.0e9f, 1.0e9f, std::nanf (""), INFINITY };
    size_t total = 0;
    for (int block = 0; block < 60; ++block)
    {
        const auto& spec = Params::specs[block % Params::numParameters];
        host.control (spec.id) = portValues[(size_t) block % std::size (portValues)];
        for (uint8_t note = 0; note < 40; ++note)
            host.midi ((note * 13 + block) % 900, { (uint8_t) ((note & 1) ? 0x90 : 0x80), (uint8_t) (36 + note), 100 });
        host.midi (5, { 0xb0, 64, (uint8_t) ((block & 1) * 127) });

        size_t allocations = 0;
        host.run (block % 3 == 0 ? 0 : (uint32_t) (block * 37 % 700), &allocations);
        total += allocations;
    }
    EXPECT_EQ (total, 0u);
    EXPECT_TRUE (std::all_of (host.left.begin(), host.left.end(), [] (float s) { return std::isfinite (s); }));
}

TEST (Lv2Plugin, PortsTheHostLeavesAloneDoNotUndoValuesSetInsideThePlugin)
{
    World w;
    Instance host (w, sampleRate, maxBlock);
    ASSERT_NE (host.instance, nullptr);
    host.run (64);

    // A program chosen in the editor moves parameters the host's ports still
    // hold the old values of; the next runs keep the program's values. The
    // processor is reached as the UI reaches it, through the instance handle.
    auto& processor = static_cast<Plugin*> (lilv_instance_get_handle (host.instance))->getProcessor();
    processor.setCurrentProgram (3);
    host.run (64);
    host.run (64);

    EXPECT_EQ (host.values(), expectedValues ({}, 3));

    // A port the host then changes wins.
    host.control ("cutoff") = 5000.0f;
    host.run (64);
    EXPECT_EQ (host.values(), expectedValues ({ { "cutoff", 5000.0f } }, 3));
}

TEST (Lv2Plugin, AStateSavedByTheHostOpensWithTheSameValuesAndBytes)
{
    World w;
    Instance first (w, sampleRate, maxBlock);
    ASSERT_NE (first.instance, nullptr);
    first.control ("cutoff") = 1500.0f;
    first.control ("attack") = 0.25f;
    first.control ("volume") = -14.5f;
    first.run (128);

    const auto savedChunk = first.storedChunk();
    ASSERT_FALSE (savedChunk.empty());

    // The chunk is exactly what the processor saves.
    ZephProcessor processor;
    processor.setStateInformation (savedChunk.data(), (int) savedChunk.size());
    juce::MemoryBlock processorState;
    processor.getStateInformation (processorState);
    EXPECT_EQ (savedChunk, std::vector<uint8_t> ((const uint8_t*) processorState.getData(),
                                                 (const uint8_t*) processorState.getData() + processorState.getSize()));

    // Saved as a host saves it, restored into an instance that has run with
    // its ports at the defaults: values, ports and the next save all agree.
    LilvState* state = first.saveState();
    ASSERT_NE (state, nullptr);

    Instance second (w, sampleRate, maxBlock);
    second.run (64);
    second.restoreState (state);
    second.run (64);
    EXPECT_EQ (second.values(), first.values());
    EXPECT_EQ (second.control ("cutoff"), 1500.0f);
    EXPECT_EQ (second.storedChunk(), savedChunk);

    // A host that restores only the plug-in's state, leaving its ports as
    // they were, still gets the saved sound.
    Instance third (w, sampleRate, maxBlock);
    third.run (64);
    third.control ("cutoff") = 5000.0f; // changed by the host, then the state restored over it
    const auto* stateInterface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (third.instance, LV2_STATE__interface));
    ASSERT_NE (stateInterface, nullptr);
    struct Source
    {
        UridMap& urids;
        const std::vector<uint8_t>& chunk;
    } source { w.urids, savedChunk };
    stateInterface->restore (
        lilv_instance_get_handle (third.instance),
        [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            auto& s = *static_cast<Source*> (handle);
            if (key != s.urids.map (stateKey))
                return nullptr;
            *size = s.chunk.size();
            *type = s.urids.map (LV2_ATOM__Chunk);
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return s.chunk.data();
        },
        &source, 0, nullptr);
    third.run (64);
    third.run (64);
    EXPECT_EQ (third.values(), first.values());

    lilv_state_free (state);
}

TEST (Lv2Plugin, StatesSavedWithTheFrameworksWrapperOpenUnchanged)
{
    World w;

    // Saved by the bundle this wrapper replaces: the "Wobble" program, then
    // Cutoff, Morph and Volume changed by the host.
    const auto fixture = Paths::fixtures() + "/framework-wrapper-state/state.ttl";
    LilvState* saved = lilv_state_new_from_file (w.world, &w.urids.mapFeature, nullptr, fixture.c_str());
    ASSERT_NE (saved, nullptr) << fixture;

    const auto expected = expectedValues ({ { "cutoff", 1234.5f }, { "morph", 0.25f }, { "volume", -12.0f } }, 3);

    Instance host (w, sampleRate, maxBlock);
    host.run (64);
    host.restoreState (saved);
    host.run (64);
    EXPECT_EQ (host.values(), expected);
    lilv_state_free (saved);

    // Its factory presets named a program by number.
    const auto program = std::string ("@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                      "<urn:old-preset> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                                      "  <http://lv2plug.in/ns/lv2core#appliesTo> <")
                         + pluginUri + "> ;\n  state:state [ <" + frameworkProgramKey + "> \"6\"^^xsd:int ] .\n";
    LilvState* programState = lilv_state_new_from_string (w.world, &w.urids.mapFeature, program.c_str());
    ASSERT_NE (programState, nullptr);

    Instance other (w, sampleRate, maxBlock);
    other.restoreState (programState);
    other.run (64);
    EXPECT_EQ (other.values(), expectedValues ({}, 6));
    lilv_state_free (programState);
}
TEST (Lv2Plugin, AStateItCannotTakeChangesNothingAndFails)
{
    World w;
    auto& urids = w.urids;

    juce::MemoryBlock good;
    ZephProcessor().getStateInformation (good);
    const std::string damaged = "VC2!garbage that is not a state";
    const std::string notFrameworkText = "this is not the framework's base-64";
    const int32_t noSuchProgram = 9;

    struct Row
    {
        const char* what;
        const char* key;
        const char* type;
        const void* data;
        size_t size;
        LV2_State_Status expected;
    };
    const Row rows[] = {
        { "a state that is not a chunk", stateKey, LV2_ATOM__String, good.getData(), good.getSize(), LV2_STATE_ERR_BAD_TYPE },
        { "a damaged chunk", stateKey, LV2_ATOM__Chunk, damaged.data(), damaged.size(), LV2_STATE_ERR_UNKNOWN },
        { "framework text that does not decode", frameworkStateKey, LV2_ATOM__String, notFrameworkText.c_str(), notFrameworkText.size() + 1, LV2_STATE_ERR_UNKNOWN },
        { "a program that does not exist", frameworkProgramKey, LV2_ATOM__Int, &noSuchProgram, sizeof noSuchProgram, LV2_STATE_ERR_UNKNOWN },
        { "nothing of ours", "urn:someone-else", LV2_ATOM__Chunk, good.getData(), good.getSize(), LV2_STATE_ERR_NO_PROPERTY },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        // The session's port values are set before the first run, the state
        // restored before it too: with the state refused, the ports count.
        Instance host (w, sampleRate, maxBlock);
        host.control ("cutoff") = 3333.0f;

        struct Source
        {
            UridMap& urids;
            const Row& row;
        } source { urids, row };
        const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (host.instance, LV2_STATE__interface));
        const auto status = state->restore (
            lilv_instance_get_handle (host.instance),
            [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto& s = *static_cast<Source*> (handle);
                if (key != s.urids.map (s.row.key))
                    return nullptr;
                *size = s.row.size;
                *type = s.urids.map (s.row.type);
                *flags = LV2_STATE_IS_POD;
                return s.row.data;
            },
            &source, 0, nullptr);

        EXPECT_EQ (status, row.expected);
        host.run (64);
        EXPECT_EQ (host.values(), expectedValues ({ { "cutoff", 3333.0f } }));
    }
}

TEST (Lv2Plugin, SwitchedOffAndOnItForgetsTheNotesItWasPlaying)
{
    World w;
    Instance host (w, sampleRate, maxBlock);
    ASSERT_NE (host.instance, nullptr);

    // The note-off never comes: the host switched the instrument off.
    host.control ("sustain") = 1.0f;
    host.midi (0, { 0x90, 60, 100 });
    host.midi (1, { 0xb0, 64, 127 });
    host.run (2048);
    ASSERT_GT (peak (host.left), 0.01f);

    lilv_instance_deactivate (host.instance);
    lilv_instance_activate (host.instance);
    host.left.clear();
    host.run (4096);
    host.run (4096);
    EXPECT_LT (peak (host.left, 4096), 1.0e-6f);
}

TEST (Lv2Plugin, ReadsOnlyWholeChannelMessages)
{
    World w;
    Instance host (w, sampleRate, maxBlock);
    ASSERT_NE (host.instance, nullptr);

    // A note-on cut short, a data byte alone and system exclusive: nothing
    // is played.
    host.midi (0, { 0x90, 60, 100 }, 2);
    host.midi (1, { 60, 100 });
    host.midi (2, { 0xf0, 0x7e, 0xf7 });
    host.run (1024);
    EXPECT_EQ (peak (host.left), 0.0f);

    host.midi (0, { 0x90, 60, 100 });
    host.run (1024);
    EXPECT_GT (peak (host.left), 0.01f);
}
} // namespace zeph::lv2::test
