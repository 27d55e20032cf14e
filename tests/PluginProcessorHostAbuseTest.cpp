// What hosts, validators and damaged projects do to an instrument: prepare it
// again mid-note, write values that are not numbers, send empty blocks.

#include "PluginProcessor.h"
#include "Presets.h"
#include "support/AllocationCounter.h"
#include "support/SynthFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
int countActiveVoices (ZephProcessor& processor)
{
    int active = 0;
    for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return active;
}

/** Processes numBlocks blocks of silence-in; returns false when any output sample was not finite. */
bool run (ZephProcessor& processor, juce::AudioBuffer<float>& buffer, int numBlocks, juce::MidiBuffer midi = {})
{
    bool finite = true;
    for (int block = 0; block < numBlocks; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        finite = finite && allFinite (buffer);
    }
    return finite;
}

juce::MidiBuffer chord (std::initializer_list<int> notes)
{
    juce::MidiBuffer midi;
    for (int note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
    return midi;
}
} // namespace

TEST (ZephProcessorHostAbuse, PreparingAgainAtTheSameRateChangesNothingThatSounds)
{
    // Hosts prepare again when only the block size changes. One note is
    // released with sustain 0 (the case where a re-applied envelope cut the
    // release), another keeps sounding; drive and volume are mid-ramp.
    ZephProcessor steady, reprepared;
    for (auto* processor : { &steady, &reprepared })
    {
        setParam (*processor, "sustain", 0.0f);
        setParam (*processor, "decay", 2.0f);
        setParam (*processor, "release", 0.5f);
        processor->prepareToPlay (48000.0, 512);
    }

    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    for (int block = 0; block < 200; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi = chord ({ 48, 60 });
        if (block == 40)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
        if (block == 60)
        {
            setParam (steady, "drive", 0.9f);
            setParam (reprepared, "drive", 0.9f);
        }
        if (block == 42 || block == 61 || block == 100)
            reprepared.prepareToPlay (48000.0, block == 100 ? 64 : 256);

        auto midiCopy = midi;
        steady.processBlock (a, midi);
        reprepared.processBlock (b, midiCopy);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << block << " sample " << i;
    }
}

TEST (ZephProcessorHostAbuse, ValuesThatAreNotNumbersNeitherCrashNorStick)
{
    // A host writes NaN or an infinity into one parameter for 0.1 s while
    // notes play, then a good value again. The atomic is written directly,
    // which is what the format wrappers end up doing with such automation.
    const char* const ids[] = { "morph", "lfoamt", "lforate", "detune", "cutoff", "reso", "envamt",
                                "attack", "decay", "sustain", "release", "drive", "volume" };
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    constexpr double rate = 22050.0;
    constexpr int blockSize = 1024;
    const auto blocksFor = [] (double seconds)
    { return (int) std::ceil (seconds * rate / blockSize); };

    for (const char* id : ids)
    {
        for (float bad : badValues)
        {
            SCOPED_TRACE (testing::Message() << id << " = " << bad);
            ZephProcessor processor;
            processor.prepareToPlay (rate, blockSize);
            juce::AudioBuffer<float> buffer (2, blockSize);

            auto& value = *processor.apvts.getRawParameterValue (id);
            const float good = value.load();

            ASSERT_TRUE (run (processor, buffer, blocksFor (0.2), chord ({ 45, 57, 64 })));
            value.store (bad);
            EXPECT_TRUE (run (processor, buffer, blocksFor (0.1)));
            value.store (good);
            EXPECT_TRUE (run (processor, buffer, blocksFor (0.2)));
            EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f);

            juce::MidiBuffer allOff;
            allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            EXPECT_TRUE (run (processor, buffer, blocksFor (10.0), allOff));
            EXPECT_EQ (countActiveVoices (processor), 0);
        }
    }
}

TEST (ZephProcessorHostAbuse, AValueThatIsNotANumberActsExactlyAsTheDefaultWhileItLasts)
{
    // Each parameter is moved away from its default; then for 0.1 s of a
    // held chord, while one note is released and another attacks (so that
    // every envelope stage is in use), one processor is handed a value that
    // is not a number and its twin the parameter's default. The two must
    // stay bit for bit the same, before, during and after: a guard that let
    // the value through, or fell back on anything but the default, would
    // part them.
    struct Case
    {
        const char* id;
        float defaultValue;
    };

    const Case cases[] = {
        { Params::ID::morph, Params::Default::morph },
        { Params::ID::lfoamt, Params::Default::lfoamt },
        { Params::ID::lforate, Params::Default::lforate },
        { Params::ID::detune, Params::Default::detune },
        { Params::ID::cutoff, Params::Default::cutoff },
        { Params::ID::reso, Params::Default::reso },
        { Params::ID::envamt, Params::Default::envamt },
        { Params::ID::attack, Params::Default::attack },
        { Params::ID::decay, Params::Default::decay },
        { Params::ID::sustain, Params::Default::sustain },
        { Params::ID::release, Params::Default::release },
        { Params::ID::drive, Params::Default::drive },
        { Params::ID::volume, Params::Default::volume },
    };

    // Written straight into the value the audio thread reads, as in the test
    // above: the parameter's own setValue clamps such values into its range.
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    constexpr double rate = 22050.0;
    constexpr int blockSize = 512;

    for (const auto& c : cases)
    {
        for (float badValue : badValues)
        {
            SCOPED_TRACE (testing::Message() << c.id << " = " << badValue);
            ZephProcessor bad, twin;
            for (auto* processor : { &bad, &twin })
            {
                processor->apvts.getParameter (c.id)->setValueNotifyingHost (0.3f);
                processor->prepareToPlay (rate, blockSize);
            }
            auto& badRaw = *bad.apvts.getRawParameterValue (c.id);
            auto& twinRaw = *twin.apvts.getRawParameterValue (c.id);
            const float moved = badRaw.load();
            ASSERT_NE (moved, c.defaultValue);

            juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
            for (int block = 0; block < 30; ++block)
            {
                const bool during = block >= 10 && block < 15;
                if (block == 10)
                {
                    badRaw.store (badValue);
                    twinRaw.store (c.defaultValue);
                }
                if (block == 15)
                {
                    badRaw.store (moved);
                    twinRaw.store (moved);
                }

                auto midi = block == 0 ? chord ({ 45, 57, 64 }) : juce::MidiBuffer();
                if (block == 10)
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, 45), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.9f), 0);
                }
                auto twinMidi = midi;
                bad.processBlock (a, midi);
                twin.processBlock (b, twinMidi);

                if (during)
                {
                    ASSERT_GT (b.getMagnitude (0, blockSize), 0.0f) << "block " << block;
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)), 0)
                            << "block " << block << ", channel " << ch << ", sample " << i << ": " << a.getSample (ch, i) << " against " << b.getSample (ch, i);
            }
        }
    }
}

TEST (ZephProcessorHostAbuse, EventsInAnEmptyBlockAreHeardInTheNextOne)
{
    // An empty block renders nothing; a note-off sent in one, by the host or
    // from the on-screen keyboard, must still end its note.
    struct Case
    {
        const char* what;
        bool fromKeyboard;
    };

    for (const auto& c : { Case { "host note-off", false }, Case { "on-screen key released", true } })
    {
        SCOPED_TRACE (c.what);
        ZephProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        setParam (processor, "release", 0.05f);
        juce::AudioBuffer<float> buffer (2, 512), empty (2, 0);

        juce::MidiBuffer midi;
        if (c.fromKeyboard)
            processor.keyboardState.noteOn (1, 64, 0.9f);
        else
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.9f), 0);
        processor.processBlock (buffer, midi);
        ASSERT_EQ (countActiveVoices (processor), 1);

        midi.clear();
        if (c.fromKeyboard)
            processor.keyboardState.noteOff (1, 64, 0.0f);
        else
            midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
        processor.processBlock (empty, midi);

        run (processor, buffer, 20);
        EXPECT_EQ (countActiveVoices (processor), 0);
    }
}

TEST (ZephProcessorHostAbuse, OnScreenKeysNeverGrowTheHostsMidiBuffer)
{
    ZephProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int block = 0; block < 8; ++block)
    {
        for (int note = 60; note < 72; ++note)
            block % 2 == 0 ? processor.keyboardState.noteOn (1, note, 0.7f) : processor.keyboardState.noteOff (1, note, 0.0f);

        juce::MidiBuffer hostMidi; // no storage at all, as some hosts hand over
        ScopedAllocationCounter allocations;
        processor.processBlock (buffer, hostMidi);
        EXPECT_EQ (allocations.count(), 0u) << "block " << block;
        EXPECT_TRUE (hostMidi.isEmpty());
    }
}

TEST (ZephProcessorHostAbuse, ProgramListExistsBeforeAnyThreadAsksForIt)
{
    // Each test runs in a process of its own under ctest, so nothing else has
    // built the list before this instance.
    ZephProcessor processor;
    ScopedAllocationCounter allocations;
    EXPECT_EQ (processor.getNumPrograms(), 7);
    EXPECT_EQ (processor.getProgramName (3), "Wobble");
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (ZephProcessorHostAbuse, HeldNotesCarryNoDc)
{
    // The asymmetric drive adds an offset of a few hundredths to every note;
    // the output must be centred on zero once the note has settled.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    for (int program = 0; program < 7; ++program)
    {
        SCOPED_TRACE (Presets::getFactoryPresets()[(size_t) program].name);
        ZephProcessor processor;
        processor.setCurrentProgram (program);
        // A steady tone (no sweep, no beating) whose cycles fit a second
        // exactly: its mean over that second is its DC.
        setParam (processor, "lfoamt", 0.0f);
        setParam (processor, "detune", 0.0f);
        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        run (processor, buffer, 300, chord ({ 69 })); // 3 s of 440 Hz

        double sum[2] {};
        const int blocks = 100; // 1 s, 440 whole cycles
        for (int block = 0; block < blocks; ++block)
        {
            run (processor, buffer, 1);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    sum[c] += buffer.getSample (c, i);
        }

        for (int c = 0; c < 2; ++c)
            EXPECT_LT (std::abs (sum[c] / (blocks * blockSize)), 1.0e-4) << "channel " << c;
    }
}
