// Drives the instrument the way a busy host does, with every processBlock
// call inside a real-time context: built with -fsanitize=realtime, any
// allocation, lock, I/O or blocking system call made while a block is
// processed is reported with its call stack. Everything a host does between
// blocks (preparing, setting values, choosing programs, pressing on-screen
// keys) happens outside that context, as it would on a host's other threads.

#include "PluginProcessor.h"
#include "Presets.h"

#if ZEPH_HARNESS_LV2
#include "lv2/Lv2Plugin.h"

#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>

#include "support/Lv2UridMap.h"

#include <string>
#include <vector>
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string_view>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
// Defined only when the compiler reports the realtime sanitizer; otherwise the #if below reads it
// as 0, RealtimeScope is empty, and the harness still builds and runs with the finite-output check
// alone.
#define ZEPH_HAS_RTSAN 1
#endif
#endif

#if ZEPH_HAS_RTSAN
// The runtime's entry points for marking a real-time context by hand; the
// public header only declares them for function attributes.
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
#endif

namespace
{
// Entering on construction and exiting on destruction makes the real-time context cover exactly
// the enclosed call, and it is left even if that call throws.
struct RealtimeScope
{
#if ZEPH_HAS_RTSAN
    RealtimeScope()
    {
        __rtsan_realtime_enter();
    }
    ~RealtimeScope() { __rtsan_realtime_exit(); }
#endif
};

// The largest block the harness picks and the size given to prepareToPlay; pickBlockSize's table
// never exceeds it.
constexpr int maxBlock = 4096;

// All choices come from one seeded engine, so a given seed replays the same block sizes, events
// and host actions; a reported failure can be rerun by passing its seed.
class Harness
{
public:
    explicit Harness (std::uint32_t seed)
        : random (seed)
    {
        // No inputs and two outputs, to match the two-channel buffer.
        processor.setPlayConfigDetails (0, 2, 48000.0, maxBlock);
        processor.prepareToPlay (48000.0, maxBlock);
        // The buffer is allocated once at full size. Later setSize calls pass avoidReallocating,
        // so shrinking to a picked size keeps this storage.
        buffer.setSize (2, maxBlock);
        // The host's buffer has room for the events of a burst; the keyboard
        // merge must not need more of it.
        midi.ensureSize (4096);
    }

    void run (int numBlocks)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            // Host actions happen before the real-time scope opens, so the sanitizer judges only
            // processBlock.
            betweenBlocks (block);
            const int numSamples = pickBlockSize();
            buffer.setSize (2, numSamples, false, false, true);
            fillMidi (numSamples);
            {
                [[maybe_unused]] RealtimeScope realtime;
                processor.processBlock (buffer, midi);
            }
            // Clearing happens outside the scope, so the harness's own buffer work is not
            // reported.
            midi.clear();
            samplesProcessed += numSamples;
            // The buffer was sized to numSamples, so only the frames just processed are checked.
            checkFinite();
        }
    }

    long long samples() const { return samplesProcessed; }
    int nonFiniteBlocks() const { return badBlocks; }

private:
    int pickBlockSize()
    {
        // Includes an empty block and sizes that are not powers of two, such as 7, 100 and 441.
        static constexpr int sizes[] = { 0, 1, 2, 7, 32, 64, 100, 128, 256, 441, 512, 1024, 2048, 4096 };
        return sizes[random() % std::size (sizes)];
    }

    void fillMidi (int numSamples)
    {
        // Keeps the event range valid when the block is empty. Size 0 gives positions in [0, 0],
        // and 441 gives [0, 440].
        const int last = juce::jmax (0, numSamples - 1);
        std::uniform_int_distribution<int> position (0, last);
        // Cases 0 to 6 each add one kind of event; the other of the eight outcomes adds none.
        switch (random() % 8)
        {
            case 0: // a burst of more notes than there are voices: stealing
                // Twelve note-ons on notes 36 to 95 with velocity from 0.2 up to 1.0.
                for (int i = 0; i < 12; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (random() % 60), 0.2f + 0.8f * unit()),
                                   position (random));
                break;
            case 1:
                // Note-offs for the whole range case 0 plays, 60 events in one block.
                for (int note = 36; note < 96; ++note)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), position (random));
                break;
            case 2: // sustain and sostenuto pedals, down or up
                // Each pedal is independently down (127) or up (0).
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (random() & 1) ? 127 : 0), position (random));
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, (random() & 1) ? 127 : 0), position (random));
                break;
            case 3:
                // Covers the full 14-bit bend range, 0 to 16383.
                midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), position (random));
                break;
            case 4:
                midi.addEvent (juce::MidiMessage::allNotesOff (1), position (random));
                break;
            case 5:
                midi.addEvent (juce::MidiMessage::allSoundOff (1), position (random));
                break;
            case 6:
                midi.addEvent (juce::MidiMessage::aftertouchChange (1, 36 + (int) (random() % 60), (int) (random() % 128)),
                               position (random));
                midi.addEvent (juce::MidiMessage::channelPressureChange (1, (int) (random() % 128)), position (random));
                break;
            default:
                break;
        }
    }

    void betweenBlocks (int block)
    {
        auto& params = processor.getParameters();
        // Cases 0 to 4 act; the remaining five of the ten outcomes leave the processor alone for
        // that block.
        switch (random() % 10)
        {
            case 0: // every parameter to one of its ends
                // Each parameter goes independently to normalized 0 or 1.
                for (auto* p : params)
                    p->setValueNotifyingHost ((random() & 1) ? 1.0f : 0.0f);
                break;
            case 1: // what an unchecked host writes
            {
                static const float hostile[] = { std::numeric_limits<float>::quiet_NaN(),
                                                 std::numeric_limits<float>::infinity(),
                                                 -std::numeric_limits<float>::infinity() };
                auto* p = params[(int) (random() % (unsigned) params.size())];
                // setValue skips the host notification and hands the parameter a NaN or infinite
                // normalized value. checkFinite then counts any block where such a value reaches
                // the output.
                p->setValue (hostile[random() % 3]);
                break;
            }
            case 2:
                params[(int) (random() % (unsigned) params.size())]->setValueNotifyingHost (unit());
                break;
            case 3:
                // Any program index from 0 to getNumPrograms() - 1.
                processor.setCurrentProgram ((int) (random() % (unsigned) processor.getNumPrograms()));
                break;
            case 4: // the on-screen keyboard
                if (random() & 1)
                    processor.keyboardState.noteOn (1, 48 + (int) (random() % 36), unit());
                else
                    processor.keyboardState.allNotesOff (1);
                break;
            default:
                break;
        }

        // Hosts prepare again, at the same rate or another, between any two blocks.
        if (block % 500 == 499)
        {
            static constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
            // maxBlock is unchanged, so every size pickBlockSize returns stays allowed.
            processor.prepareToPlay (rates[random() % 3], maxBlock);
        }
    }

    // Counts a block at most once: the scan stops at its first non-finite sample.
    void checkFinite()
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                {
                    ++badBlocks;
                    return;
                }
    }

    // The distribution is built per call, but it draws from the shared engine, so each call
    // advances it.
    float unit() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); }

    // Adding or removing a draw anywhere shifts every later choice made for the same seed.
    std::mt19937 random;
    ZephProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long long samplesProcessed = 0;
    int badBlocks = 0;
};

#if ZEPH_HARNESS_LV2
/** The LV2 plug-in driven through its descriptor as an LV2 host drives it:
    every run inside a real-time context; the host's ports changed between
    runs (to anything, numbers or not), MIDI events queued, states restored. */
class Lv2Harness
{
public:
    // Drives the plug-in through its raw descriptor with only the URID map feature and an empty
    // bundle path. It connects every control port, both outputs and the MIDI input before
    // activating.
    explicit Lv2Harness (std::uint32_t seed)
        : random (seed), descriptor (zeph::lv2::Plugin::descriptor())
    {
        mapFeature = { LV2_URID__map, &urids.mapFeature };
        features[0] = &mapFeature;

        instance = descriptor.instantiate (&descriptor, 48000.0, "", features);
        for (std::uint32_t i = 0; i < (std::uint32_t) Params::numParameters; ++i)
        {
            // Ports start at each parameter's spec default. Port numbers are the table index
            // offset by firstControlPort.
            controls[i] = Params::specs[i].defaultValue;
            descriptor.connect_port (instance, zeph::lv2::firstControlPort + i, &controls[i]);
        }
        descriptor.connect_port (instance, zeph::lv2::audioOutLeftPort, left.data());
        descriptor.connect_port (instance, zeph::lv2::audioOutRightPort, right.data());
        descriptor.connect_port (instance, zeph::lv2::midiInPort, sequence.data());
        descriptor.activate (instance);

        lv2_atom_forge_init (&forge, &urids.mapFeature);
        midiEvent = urids.map (LV2_MIDI__MidiEvent);
        // Looked up once and used for the periodic save and restore.
        state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    }

    // Deactivates before cleanup, the reverse of activate after instantiate.
    ~Lv2Harness()
    {
        descriptor.deactivate (instance);
        descriptor.cleanup (instance);
    }

    void run (int numBlocks)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            betweenRuns (block);
            // Picks 0 to 2999 frames, always within the 3000-frame output buffers, and zero is
            // possible.
            const auto numSamples = (std::uint32_t) (random() % left.size());
            {
                [[maybe_unused]] RealtimeScope realtime;
                descriptor.run (instance, numSamples);
            }
            samplesProcessed += numSamples;
            // Only the frames written by this run are checked.
            for (std::uint32_t i = 0; i < numSamples; ++i)
                if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                {
                    ++badBlocks;
                    break;
                }
        }
    }

    long long samples() const { return samplesProcessed; }
    int nonFiniteBlocks() const { return badBlocks; }

private:
    void betweenRuns (int block)
    {
        // A mix of plausible, out-of-range, huge and non-finite values, written to a port
        // unchecked as a host could.
        static const float values[] = { 0.0f, 0.5f, 1.0f, 440.0f, 20000.0f, -100.0f, 1.0e30f,
                                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
        // In one run in three, a single random control port gets one of these values.
        if (random() % 3 == 0)
            controls[random() % controls.size()] = values[random() % std::size (values)];

        // The sequence is rebuilt from the buffer's start before every run, with 0 to 23 events,
        // so earlier events are never delivered twice.
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_set_buffer (&forge, sequence.data(), sequence.size());
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        for (int i = (int) (random() % 24); i > 0; --i)
        {
            // Note-on or note-off on channel 1, for notes 36 to 95 and velocities 0 to 127.
            const std::uint8_t message[] = { (std::uint8_t) ((random() & 1) ? 0x90 : 0x80), (std::uint8_t) (36 + random() % 60),
                                             (std::uint8_t) (random() % 128) };
            // Event times are drawn from 0 to 4999 without ordering and without regard to the
            // run's length, which is picked later.
            lv2_atom_forge_frame_time (&forge, (std::int64_t) (random() % 5000));
            lv2_atom_forge_atom (&forge, sizeof message, midiEvent);
            lv2_atom_forge_write (&forge, message, sizeof message);
        }
        // Popping the frame writes the sequence's final size into its header.
        lv2_atom_forge_pop (&forge, &frame);

        // A host restores a saved state between runs now and then.
        if (block % 200 == 199)
        {
            // Every 200th block the state is saved and then restored at once, outside the
            // real-time scope, as a host does between runs.
            saved.clear();
            // The save callback ignores key and type and keeps only the bytes of the last value
            // stored.
            state->save (instance, [] (LV2_State_Handle handle, std::uint32_t, const void* value, size_t size, std::uint32_t, std::uint32_t)
                         {
                             auto& bytes = *static_cast<std::vector<char>*> (handle);
                             bytes.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
                             return LV2_STATE_SUCCESS;
                         },
                         &saved, LV2_STATE_IS_POD, features);
            // Whatever key the plug-in asks for, the restore callback answers with the saved bytes
            // typed as a Chunk.
            state->restore (instance, [] (LV2_State_Handle handle, std::uint32_t, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void*
                            {
                                auto& self = *static_cast<Lv2Harness*> (handle);
                                *size = self.saved.size();
                                *type = self.urids.map (LV2_ATOM__Chunk);
                                *flags = LV2_STATE_IS_POD;
                                return self.saved.data();
                            },
                            this, 0, features);
        }
    }

    std::mt19937 random;
    const LV2_Descriptor& descriptor;
    Lv2UridMap urids;
    LV2_Feature mapFeature {};
    const LV2_Feature* features[2] {};
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::array<float, (size_t) Params::numParameters> controls {};
    std::array<float, 3000> left {}, right {};
    // The sequence is aligned to 8 bytes because atoms are laid out on 64-bit boundaries.
    alignas (8) std::array<std::uint8_t, 8192> sequence {};
    LV2_Atom_Forge forge {};
    LV2_URID midiEvent = 0;
    std::vector<char> saved;
    long long samplesProcessed = 0;
    int badBlocks = 0;
};
#endif
} // namespace

//   zeph-rt-harness [BLOCKS [SEED]]         the processor, as any host calls it
//   zeph-rt-harness --lv2 [BLOCKS [SEED]]   the LV2 plug-in, through its descriptor
int main (int argc, char** argv)
{
    // --lv2 is recognised only as the first argument; it is then dropped so BLOCKS and SEED are
    // read from the same positions either way.
    const bool lv2 = argc > 1 && std::string_view (argv[1]) == "--lv2";
    if (lv2)
    {
        --argc;
        ++argv;
    }
    // Defaults to 5000 blocks; a non-numeric count parses as 0 and runs nothing.
    const int numBlocks = argc > 1 ? std::atoi (argv[1]) : 5000;
    // Base 0 accepts decimal, 0x hex or leading-zero octal; the default seed is 1.
    const auto seed = (std::uint32_t) (argc > 2 ? std::strtoul (argv[2], nullptr, 0) : 1u);

    juce::ScopedJuceInitialiser_GUI juce;

#if ZEPH_HARNESS_LV2
    if (lv2)
    {
        Lv2Harness harness (seed);
        harness.run (numBlocks);
        std::printf ("%d LV2 runs, %lld samples processed in a real-time context (seed %u)\n",
                     numBlocks, harness.samples(), seed);
        // Exits with 1 if any run produced a non-finite sample, else 0.
        return harness.nonFiniteBlocks() == 0 ? 0 : 1;
    }
#else
    if (lv2)
    {
        std::printf ("this harness was built without the LV2 plug-in\n");
        // Exit code 2 keeps a build without LV2 apart from a failed run, which exits with 1.
        return 2;
    }
#endif

    Harness harness (seed);
    harness.run (numBlocks);

    std::printf ("%d blocks, %lld samples processed in a real-time context (seed %u)\n",
                 numBlocks, harness.samples(), seed);
    // Non-finite output fails the run even when the sanitizer reports nothing.
    if (harness.nonFiniteBlocks() > 0)
    {
        std::printf ("%d blocks had samples that were not finite\n", harness.nonFiniteBlocks());
        return 1;
    }
    return 0;
}
