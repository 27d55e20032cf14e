/*
 * Checks that ZephSynthesiser picks the same voices as juce::Synthesiser when it steals, and that
 * its renderNextBlock allocates nothing. Both synths are set up alike, with eight voices reading
 * one processor's parameters. They are then fed the same random MIDI one block at a time, and
 * after each block every voice must be playing the same note in both. A count of voices that
 * switched notes shows that stealing really happened.
 */
#include "ZephSynthesiser.h"
#include "PluginProcessor.h"
#include "ZephVoice.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// One sound, eight voices sharing params, stealing on, and everything prepared at 48000 Hz; this
// works for either synth type.
template <typename Synth>
void fill (Synth& synth, RawParams& params)
{
    synth.addSound (new ZephSound());
    for (int i = 0; i < 8; ++i)
        synth.addVoice (new ZephVoice (params));
    synth.setNoteStealingEnabled (true);
    synth.setCurrentPlaybackSampleRate (48000.0);
    for (int i = 0; i < 8; ++i)
        static_cast<ZephVoice*> (synth.getVoice (i))->prepare (48000.0);
}

// Idle voices report a negative note, which the steal count below relies on.
std::vector<int> notesByVoice (juce::Synthesiser& synth)
{
    std::vector<int> notes;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        notes.push_back (synth.getVoice (i)->getCurrentlyPlayingNote());
    return notes;
}
} // namespace

TEST (ZephSynthesiser, StealsTheSameVoicesAsTheFrameworkWithoutAllocating)
{
    ZephProcessor owner; // holds the parameters the voices read
    juce::Synthesiser reference;
    ZephSynthesiser ours;
    fill (reference, owner.rawParams);
    fill (ours, owner.rawParams);

    // Busy playing with sustain and sostenuto pedals, released notes and
    // repeated pitches: every steal rule gets its turn.
    std::mt19937 random (1213);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    int steals = 0;
    for (int step = 0; step < 3000; ++step)
    {
        const auto before = notesByVoice (ours);
        midi.clear();
        // Of twenty outcomes, 10 give note-ons, 7 note-offs, 2 sostenuto changes and 1 a sustain
        // change, on sixteen notes from 48 to 63.
        const int dice = (int) (random() % 20);
        const int note = 48 + (int) (random() % 16);
        if (dice < 10)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), 0);
        else if (dice < 17)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        else if (dice < 19)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, random() % 2 == 0 ? 127 : 0), 0); // sostenuto
        else
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, random() % 3 == 0 ? 127 : 0), 0); // sustain

        // The reference renders outside the allocation counter; only ZephSynthesiser must not
        // allocate.
        reference.renderNextBlock (buffer, midi, 0, 64);

        ScopedAllocationCounter allocations;
        ours.renderNextBlock (buffer, midi, 0, 64);
        ASSERT_EQ (allocations.count(), 0u) << "step " << step;

        const auto after = notesByVoice (ours);
        ASSERT_EQ (after, notesByVoice (reference)) << "step " << step;

        // A steal counts when a voice played one note before the block and a different one after
        // it; a voice going from idle to a note does not count.
        for (size_t v = 0; v < after.size(); ++v)
            steals += (before[v] >= 0 && after[v] >= 0 && after[v] != before[v]) ? 1 : 0;
    }

    EXPECT_GT (steals, 200); // the run really was about stealing
}
