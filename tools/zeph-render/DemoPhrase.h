#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ZephRender
{
/** The built-in performance: four bars at 120 BPM (8.5 s of events) in C major.
    Channel 1 plays three-note chords, held by the keys in bars 1-2 and by the
    sustain pedal in bars 3-4; channel 2 plays a melody with varied velocities;
    channel 3 plays the last melody note alone, scooped up a whole tone with the
    pitch wheel, so the bend moves no other note. Timestamps are in seconds. */
[[nodiscard]] juce::MidiMessageSequence makeDemoPhrase();
} // namespace ZephRender
