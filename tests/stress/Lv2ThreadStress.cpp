// The LV2 plug-in with its UI open, driven from two threads as a host drives
// them: the audio thread runs the plug-in, playing notes and moving ports as
// automation does; the UI thread idles the UI, tells it the ports' values,
// turns knobs in the editor (with gestures), chooses programs there and saves
// the state, which LV2 allows during a run. Built with -fsanitize=thread it
// shows data races. In any build, once both sides stop changing things, the
// host's values and the plug-in's must agree: no edit lost, no value bouncing
// between them.

#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ui.h"

#include <lv2/atom/forge.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/midi/midi.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/Lv2UridMap.h"
#include "support/WindowManagerAtoms.h"

namespace
{
using zeph::lv2::firstControlPort;
// One control port per parameter, numbered from firstControlPort onward.
constexpr size_t numControls = (size_t) Params::numParameters;

/** The host: its own copy of each control value, which the UI's writes and
    the automation change and which is copied into the port before each run. */
struct Host
{
    Lv2UridMap urids;

    // Atomic because the UI's write callback and the main thread's tellUi touch these from the
    // main thread, while the audio thread writes automation and reads them into the ports.
    std::array<std::atomic<float>, numControls> values {};
    // Counters for the final report and for the check that each thread made progress.
    std::atomic<long long> uiWrites { 0 }, blocks { 0 }, automationWrites { 0 };
    // Runs in which at least one output sample was NaN or infinite.
    std::atomic<int> nonFiniteBlocks { 0 };
    std::atomic<bool> stop { false };
};

struct Audio
{
    // Every port must be connected before the first run: controls to their slots in ports, the
    // outputs to 256-sample buffers, and MIDI in to the sequence buffer the forge fills.
    Audio (Host& h, const LV2_Descriptor& d, LV2_Handle i) : host (h), descriptor (d), instance (i)
    {
        for (uint32_t p = 0; p < numControls; ++p)
            descriptor.connect_port (instance, firstControlPort + p, &ports[p]);
        descriptor.connect_port (instance, zeph::lv2::audioOutLeftPort, left.data());
        descriptor.connect_port (instance, zeph::lv2::audioOutRightPort, right.data());
        descriptor.connect_port (instance, zeph::lv2::midiInPort, sequence.data());
        lv2_atom_forge_init (&forge, &host.urids.mapFeature);
        midiEvent = host.urids.map (LV2_MIDI__MidiEvent);
    }

    /** One cycle: automation now and then, the host's values into the ports, a run. */
    void cycle (bool automate)
    {
        // About one cycle in eight writes a random value within the parameter's range into the
        // host's copy, as automation does.
        if (automate && random() % 8 == 0)
        {
            const auto i = random() % numControls;
            const auto& spec = Params::specs[i];
            host.values[i] = spec.min + (spec.max - spec.min) * std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
            ++host.automationWrites;
        }

        // The host's copy reaches the plug-in only through this copy into the ports, so UI writes
        // and automation alike take effect at the next run.
        for (size_t i = 0; i < numControls; ++i)
            ports[i] = host.values[i].load();

        LV2_Atom_Forge_Frame frame;
        // The sequence is rebuilt in the same 4096-byte buffer each cycle; without a note it is an
        // empty sequence, not stale events from the last run.
        lv2_atom_forge_set_buffer (&forge, sequence.data(), sequence.size());
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        // About one automated cycle in four adds a note on or off for keys 40 to 79 at velocity
        // 100, placed at a random frame within the 256-frame block.
        if (automate && random() % 4 == 0)
        {
            const uint8_t message[] = { (uint8_t) ((random() & 1) ? 0x90 : 0x80), (uint8_t) (40 + random() % 40), 100 };
            lv2_atom_forge_frame_time (&forge, (int64_t) (random() % 256));
            lv2_atom_forge_atom (&forge, sizeof message, midiEvent);
            lv2_atom_forge_write (&forge, message, sizeof message);
        }
        lv2_atom_forge_pop (&forge, &frame);

        // 256 frames, matching the size of the output buffers.
        descriptor.run (instance, 256);
        // Stops at the first bad sample so a block is counted at most once.
        for (size_t s = 0; s < 256; ++s)
            if (! std::isfinite (left[s]) || ! std::isfinite (right[s]))
            {
                ++host.nonFiniteBlocks;
                break;
            }
        ++host.blocks;
    }

    Host& host;
    const LV2_Descriptor& descriptor;
    LV2_Handle instance;
    // A fixed seed makes the automation and notes repeat from run to run.
    std::mt19937 random { 5 };
    std::array<float, numControls> ports {};
    std::array<float, 256> left {}, right {};
    // Atom sequences need 64-bit alignment.
    alignas (8) std::array<uint8_t, 4096> sequence {};
    LV2_Atom_Forge forge {};
    LV2_URID midiEvent = 0;
};
} // namespace

int main (int argc, char** argv)
{
    // The optional first argument is the run time in seconds; the default is 10.
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;

    WindowManagerAtoms atoms;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::printf ("no X display\n");
        return 1;
    }
    // The parent window the UI embeds into is mapped and synced before the UI opens.
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    Host host;
    for (size_t i = 0; i < numControls; ++i)
        host.values[i] = Params::specs[i].defaultValue;

    const auto& descriptor = zeph::lv2::Plugin::descriptor();
    LV2_Feature mapFeature { LV2_URID__map, &host.urids.mapFeature };
    const LV2_Feature* features[] { &mapFeature, nullptr };
    // A 48 kHz rate, an empty bundle path and only the URID map feature.
    auto* instance = descriptor.instantiate (&descriptor, 48000.0, "", features);
    Audio audio (host, descriptor, instance);
    descriptor.activate (instance);
    // The handle is used directly as the Plugin object, so the main thread can reach parameters
    // and programs as the plug-in's own editor would.
    auto& plugin = *static_cast<zeph::lv2::Plugin*> (instance);

    const auto& uiDescriptor = zeph::lv2::uiDescriptor();
    // Gestures reported by the UI are ignored.
    LV2UI_Touch touch { nullptr, [] (LV2UI_Feature_Handle, uint32_t, bool) {} };
    LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance };
    LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    LV2_Feature touchFeature { LV2_UI__touch, &touch };
    const LV2_Feature* uiFeatures[] { &instanceAccess, &parentFeature, &touchFeature, &mapFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    // The write function stores a UI port write in the host's copy at the port's index minus
    // firstControlPort, reading the float bytes with memcpy.
    auto* ui = uiDescriptor.instantiate (
        &uiDescriptor, zeph::lv2::pluginUri, "",
        [] (LV2UI_Controller controller, uint32_t port, uint32_t, uint32_t, const void* buffer)
        {
            auto& h = *static_cast<Host*> (controller);
            float value;
            std::memcpy (&value, buffer, sizeof value);
            h.values[port - firstControlPort] = value;
            ++h.uiWrites;
        },
        &host, &widget, uiFeatures);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor.extension_data (LV2_UI__idleInterface));
    const auto* state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    // The test cannot run without the UI, its idle interface or the plug-in's state interface.
    if (ui == nullptr || idle == nullptr || state == nullptr)
    {
        std::printf ("the UI did not open\n");
        return 1;
    }

    // What the UI was last told of each port, as a host keeps it.
    std::array<float, numControls> told {};
    // Sends port_event only for values whose bits changed since the UI was last told, as a host
    // does; comparing bits also catches changes a float comparison would hide.
    const auto tellUi = [&]
    {
        for (size_t i = 0; i < numControls; ++i)
        {
            const float value = host.values[i].load();
            if (std::memcmp (&value, &told[i], sizeof value) != 0)
            {
                told[i] = value;
                uiDescriptor.port_event (ui, firstControlPort + (uint32_t) i, sizeof value, 0, &value);
            }
        }
    };
    // Starting from NaN makes the first tellUi send the starting values.
    for (size_t i = 0; i < numControls; ++i)
        told[i] = std::nanf ("");
    tellUi();

    // The audio thread runs automated cycles about every 300 µs until stop is set.
    std::thread audioThread ([&]
                             {
                                 while (! host.stop.load())
                                 {
                                     audio.cycle (true);
                                     std::this_thread::sleep_for (std::chrono::microseconds (300));
                                 } });

    std::mt19937 random (9);
    int edits = 0, programChanges = 0, saves = 0;
    std::vector<char> saved;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        idle->idle (ui);
        tellUi();

        // Six ways: two in six turn a knob, one in six may change program (one time in eight), one
        // in six saves, and the rest only idle.
        switch (random() % 6)
        {
            case 0:
            case 1:
            {
                // A knob turned in the editor, a few steps of a drag.
                auto& parameter = plugin.getParameter ((int) (random() % numControls));
                // The three steps sit inside a gesture, and the UI idles between them, so it sees
                // the drag partway through while the audio thread keeps running.
                parameter.beginChangeGesture();
                for (int step = 0; step < 3; ++step)
                {
                    parameter.setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
                    idle->idle (ui);
                }
                parameter.endChangeGesture();
                ++edits;
                break;
            }
            case 2:
                if (random() % 8 == 0)
                {
                    // Program numbers 0 to 6.
                    plugin.getProcessor().setCurrentProgram ((int) (random() % 7));
                    ++programChanges;
                }
                break;
            case 3:
                // Saving happens while the audio thread runs. The callback overwrites saved with
                // each property's bytes, so only the last one is kept, and its content is not
                // checked.
                state->save (instance,
                             [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
                             {
                                 auto& bytes = *static_cast<std::vector<char>*> (handle);
                                 bytes.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
                                 return LV2_STATE_SUCCESS;
                             },
                             &saved, LV2_STATE_IS_POD, features);
                ++saves;
                break;
            default:
                break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The audio thread is stopped and joined, so the quiet rounds below run on one thread.
    host.stop = true;
    audioThread.join();

    // Quiet: the host's cycles and the UI's idles alternate until they settle.
    for (int round = 0; round < 20; ++round)
    {
        audio.cycle (false);
        idle->idle (ui);
        tellUi();
    }

    int disagreements = 0;
    for (size_t i = 0; i < numControls; ++i)
    {
        auto& parameter = plugin.getParameter ((int) i);
        const float hostValue = host.values[i].load();
        // Compares the normalised values by exact equality, so even a rounding mismatch between
        // host and plug-in counts as a disagreement.
        if (parameter.convertTo0to1 (hostValue) != static_cast<const juce::AudioProcessorParameter&> (parameter).getValue())
        {
            std::printf ("%s: the host holds %g, the plug-in %g\n", Params::specs[i].id, (double) hostValue, (double) parameter.get());
            ++disagreements;
        }
    }

    // The UI is cleaned up before the plug-in it reaches through instance access.
    uiDescriptor.cleanup (ui);
    descriptor.deactivate (instance);
    descriptor.cleanup (instance);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);

    std::printf ("%.0f s: %lld runs, %lld automation writes, %d edits in the editor, %d program changes, %d saves, %lld writes from the UI\n",
                 seconds, host.blocks.load(), host.automationWrites.load(), edits, programChanges, saves, host.uiWrites.load());

    if (host.nonFiniteBlocks.load() > 0)
    {
        std::printf ("%d runs gave samples that were not finite\n", host.nonFiniteBlocks.load());
        return 1;
    }
    // A zero count means one side never ran, which would make the agreement check prove nothing.
    if (host.blocks.load() == 0 || edits == 0 || host.uiWrites.load() == 0 || saves == 0)
    {
        std::printf ("a thread made no progress\n");
        return 1;
    }
    return disagreements == 0 ? 0 : 1;
}
