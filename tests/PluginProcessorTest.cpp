/*
 * Tests the instrument processor from the host's side: its fixed answers and bus layouts, silence
 * when idle, stealing past eight voices, an exact-zero tail after the last voice ends, voices kept
 * across prepares, processing that allocates nothing, finite output under extreme settings, the
 * output meter and the on-screen keys. Each test builds its own processor and prepares it, except
 * where processing before prepare is itself the point. It then feeds blocks through processBlock
 * and reads the synth's voices, the buffer or the meter fields directly.
 */
#include "PluginProcessor.h"
#include "ZephVoice.h"
#include "support/AllocationCounter.h"
#include "support/SynthFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Goes through the plugin's factory function, as a host would, and takes ownership of the raw
// pointer it returns.
std::unique_ptr<juce::AudioProcessor> createInstrument()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

// Counts the voices in the processor's synth that report isVoiceActive; the tests below use this
// as their measure of how many notes are sounding or tailing.
int countActiveVoices (ZephProcessor& processor)
{
    int active = 0;
    for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return active;
}
} // namespace

TEST (ZephProcessor, IdentityAndFixedAnswers)
{
    auto instrument = createInstrument();
    // The factory must build a ZephProcessor; the test stops here if it does not.
    ASSERT_NE (dynamic_cast<ZephProcessor*> (instrument.get()), nullptr);

    EXPECT_EQ (instrument->getName(), "KOLT ZEPH");
    EXPECT_TRUE (instrument->acceptsMidi());
    EXPECT_FALSE (instrument->producesMidi());
    EXPECT_FALSE (instrument->isMidiEffect());
    // Hosts may keep calling processBlock for this long after the last note; it equals the largest
    // release value used further down.
    EXPECT_EQ (instrument->getTailLengthSeconds(), 8.0);
    EXPECT_TRUE (instrument->hasEditor());

    // No input buses, and exactly one enabled stereo output bus named Output.
    EXPECT_EQ (instrument->getBusCount (true), 0);
    ASSERT_EQ (instrument->getBusCount (false), 1);
    EXPECT_EQ (instrument->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instrument->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instrument->getBus (false, 0)->isEnabled());
}

TEST (ZephProcessor, AcceptsMonoAndStereoOutputOnly)
{
    ZephProcessor processor;

    // Each layout holds a single output bus; only mono and stereo may be accepted, while 5.1, quad
    // and a disabled bus are refused.
    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& [set, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        // The set's description in the failure message names the channel set that failed.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), accepted) << set.getDescription();
    }

    // An empty BusesLayout must also be refused.
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({})); // no output bus at all
}

TEST (ZephProcessor, SilenceInSilenceOutAndInputIsDiscarded)
{
    ZephProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        // Refilled every block, so each of the four blocks starts from the same non-zero input;
        // with no MIDI and no voices, the output peak across both channels must come out exactly
        // 0.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.7f); // host junk in the buffer never reaches the output

        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "block " << block;
    }
}

TEST (ZephProcessor, NineOverlappingNotesStealAVoice)
{
    ZephProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    // The steal check depends on there being exactly eight voices; nine notes is one more than
    // that.
    ASSERT_EQ (processor.synth.getNumVoices(), 8);

    juce::AudioBuffer<float> buffer (2, 128);
    // Notes 60 to 68, one note-on per block and none released, so the ninth note-on finds every
    // voice busy.
    for (int note = 60; note < 69; ++note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        processor.processBlock (buffer, midi);
    }

    // All eight voices still sound, and one of them now plays note 68, so a voice was taken over
    // for the new note rather than the note being dropped.
    EXPECT_EQ (countActiveVoices (processor), 8);
    bool ninthIsPlaying = false;
    for (int i = 0; i < 8; ++i)
        ninthIsPlaying = ninthIsPlaying || processor.synth.getVoice (i)->getCurrentlyPlayingNote() == 68;
    EXPECT_TRUE (ninthIsPlaying);
    // The buffer holds only the last block, which must carry sound on some channel.
    EXPECT_GT (buffer.getMagnitude (0, 128), 0.0f);
}

TEST (ZephProcessor, OutputIsExactlySilentWithinASecondOfTheLastVoiceEnding)
{
    // The DC blocker's tail dies away over seconds; once it can no longer
    // reach a 24-bit output it must end in exact zeros, at any rate and block
    // size, so that hosts and the idle path see silence.
    struct Case
    {
        double rate;
        int blockSize;
    };

    // Common rates and block sizes, plus blocks of 37, which do not divide the rate evenly.
    for (const auto& c : { Case { 44100.0, 512 }, Case { 48000.0, 480 }, Case { 96000.0, 1024 }, Case { 96000.0, 37 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        ZephProcessor processor;
        processor.prepareToPlay (c.rate, c.blockSize);
        juce::AudioBuffer<float> buffer (2, c.blockSize);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 0);
        // At 44100 Hz this is sample 22050, which falls in the block starting at 22016 (43 blocks
        // of 512), at offset 34.
        const int noteOffAt = (int) (0.5 * c.rate);

        // The voice ends inside the block it was last heard active in; the
        // second counts from that block's start.
        int done = 0, lastVoiceEndsBy = -1;
        // Renders until no voice is active; midi is cleared after each block, so the note-on and
        // the note-off are each sent once.
        while (lastVoiceEndsBy < 0)
        {
            // The note-off goes only into the block whose range holds noteOffAt, at its offset
            // within that block.
            if (done <= noteOffAt && noteOffAt < done + c.blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48), noteOffAt - done);
            processor.processBlock (buffer, midi);
            midi.clear();
            // Using the block's start makes the one-second window begin as early as it can.
            if (countActiveVoices (processor) == 0)
                lastVoiceEndsBy = done;
            done += c.blockSize;
            // Stops the loop if ten seconds pass without the voice ending.
            ASSERT_LT (done, (int) (10.0 * c.rate)) << "the voice never ended";
        }

        // At 48000 Hz, a voice last heard in the block starting at 24000 demands exact zeros from
        // sample 72000 on.
        const int silentFrom = lastVoiceEndsBy + (int) c.rate;
        float tailPeak = 0.0f;
        // Renders two further seconds past silentFrom: samples before it only feed tailPeak, and
        // every sample after it must be exactly zero on both channels.
        for (; done < silentFrom + (int) (2.0 * c.rate); done += c.blockSize)
        {
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                {
                    const float sample = buffer.getSample (ch, i);
                    // done + i is the absolute sample index, since done counts from the note-on
                    // block.
                    if (done + i < silentFrom)
                        tailPeak = std::max (tailPeak, std::abs (sample));
                    else
                        ASSERT_EQ (sample, 0.0f) << "channel " << ch << ", " << (done + i - lastVoiceEndsBy) / c.rate << " s after the voice ended";
                }
        }

        // There was a tail to end.
        EXPECT_GT (tailPeak, 0.0f);
    }
}

TEST (ZephProcessor, RepeatedPrepareKeepsTheSameVoices)
{
    ZephProcessor processor;
    // The voice pointers are taken before any prepare, so equality afterwards shows prepareToPlay
    // reuses the voices rather than rebuilding them.
    std::vector<juce::SynthesiserVoice*> before;
    for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        before.push_back (processor.synth.getVoice (i));

    // Three prepares at different rates; only the last rate, 22050, must be left in every voice.
    for (double rate : { 44100.0, 96000.0, 22050.0 })
        processor.prepareToPlay (rate, 512);

    ASSERT_EQ (processor.synth.getNumVoices(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (processor.synth.getVoice (i), before[(size_t) i]);
        EXPECT_EQ (processor.synth.getVoice (i)->getSampleRate(), 22050.0);
    }
}

TEST (ZephProcessor, ProcessingAllocatesNothing)
{
    ZephProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        // Blocks 0, 10, 20 and 30 send ten note-ons 7 samples apart, on notes 48, 51 up to 75;
        // with eight voices the last two must steal.
        if (block % 10 == 0)
            for (int n = 0; n < 10; ++n) // more notes than voices: stealing too
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n * 3, 0.9f), n * 7);
        // Blocks 5, 15, 25 and 35 send a pitch-wheel move, sustain pedal down (controller 64 at
        // 127) and all-notes-off, so those paths are counted too.
        if (block % 10 == 5)
        {
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 3);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 4);
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 100);
        }

        // The counter covers only the processBlock call; the MIDI set up above it is not counted.
        ScopedAllocationCounter allocations;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0u) << "block " << block;
    }
}

TEST (ZephProcessor, OutputIsFiniteForAnySequenceOfHostCalls)
{
    struct Setting
    {
        const char* what;
        std::vector<std::pair<const char*, float>> values;
    };

    // Four parameter sets: defaults, every listed parameter at the values named maximum and
    // minimum, and a high-resonance, low-cutoff, hot setting.
    const Setting settings[] = {
        { "defaults", {} },
        { "all at maximum",
          { { "morph", 1.0f }, { "lfoamt", 1.0f }, { "lforate", 12.0f }, { "detune", 1.0f }, { "cutoff", 20000.0f }, { "reso", 1.0f }, { "envamt", 1.0f }, { "attack", 0.001f }, { "decay", 0.001f }, { "sustain", 1.0f }, { "release", 8.0f }, { "drive", 1.0f }, { "volume", 6.0f } } },
        { "all at minimum",
          { { "morph", 0.0f }, { "lfoamt", 0.0f }, { "lforate", 0.02f }, { "detune", 0.0f }, { "cutoff", 20.0f }, { "reso", 0.0f }, { "envamt", 0.0f }, { "attack", 0.001f }, { "decay", 0.001f }, { "sustain", 0.0f }, { "release", 0.001f }, { "drive", 0.0f }, { "volume", -60.0f } } },
        { "resonant and loud", { { "reso", 1.0f }, { "cutoff", 300.0f }, { "envamt", 1.0f }, { "drive", 1.0f }, { "volume", 6.0f } } },
    };

    for (const auto& setting : settings)
    {
        // Each setting runs at a low, a common and a high rate, on a fresh processor each time.
        for (double rate : { 22050.0, 44100.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << setting.what << " at " << rate);
            ZephProcessor processor;
            for (const auto& [id, value] : setting.values)
                setParam (processor, id, value);

            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            // A host may process before it prepares: the voices must cope.
            midi.addEvent (juce::MidiMessage::noteOn (1, 127, 1.0f), 0);
            // The top note at full velocity, processed before prepareToPlay has been called.
            processor.processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer));

            processor.prepareToPlay (rate, 256);
            // For each wheel extreme, note-ons for all 128 notes go into one block at offsets 0 to
            // 127, far more notes than voices, followed by twenty blocks of rendering.
            for (int wheel : { 16383, 0 })
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::pitchWheel (1, wheel), 0);
                for (int note = 0; note < 128; note += 1)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), note % 256);

                for (int block = 0; block < 20; ++block)
                {
                    processor.processBlock (buffer, midi);
                    midi.clear();
                    // Stops at the first non-finite block, with the setting, rate, wheel and block
                    // in the trace.
                    ASSERT_TRUE (allFinite (buffer)) << "wheel " << wheel << " block " << block;
                }
            }
        }
    }
}

TEST (ZephProcessor, MeterHoldsThePeakOfTheLastBlock)
{
    ZephProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Full drive with the volume at 6 is expected to push the peak above 1.0, which is checked
    // after the loop.
    setParam (processor, "drive", 1.0f);
    setParam (processor, "volume", 6.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, 1.0f), 0);
    for (int block = 0; block < 40; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        // The meter must equal exactly the peak, across both channels, of the block just rendered,
        // not a held or smoothed value.
        EXPECT_EQ (processor.meterLevels.outputPeak.load(), buffer.getMagnitude (0, 256));
    }
    EXPECT_GT (processor.meterLevels.outputPeak.load(), 1.0f); // a hot drive may exceed full scale

    // A zero-length block must reset the output peak and both spare fields to zero.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.meterLevels.outputPeak.load(), 0.0f);
    EXPECT_EQ (processor.meterLevels.spareLevel.load(), 0.0f);
    EXPECT_EQ (processor.meterLevels.spareAmount.load(), 0.0f);
}

TEST (ZephProcessor, OnScreenKeysPlayTheInstrument)
{
    ZephProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // The note is pressed on the keyboard state, not sent in the MIDI buffer; processBlock must
    // still pick it up from an empty MIDI buffer, giving one active voice and audible output.
    processor.keyboardState.noteOn (1, 64, 0.9f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (countActiveVoices (processor), 1);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}
