#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ZephRender
{
/** Reads a Standard MIDI File into one sequence: every track merged, timestamps
    in seconds through the file's tempo map, each note-on paired with its
    note-off (a missing note-off is placed at the end of its track).
    On failure the result carries a one-line reason naming the file and the
    sequence is left empty. */
[[nodiscard]] juce::Result loadMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence);

/** As loadMidiFile, from the bytes in stream; name stands for the file in messages. */
[[nodiscard]] juce::Result loadMidiStream (juce::InputStream& stream, const juce::String& name, juce::MidiMessageSequence& sequence);
/** "ignored Program Change to 9 (and 3 more); the instrument has programs
    0-6" when the sequence asks for programs the instrument does not have
    (the render passes over them); empty when it asks for none. One line for
    the whole file, however many such changes it holds. */
[[nodiscard]] juce::String describeIgnoredProgramChanges (const juce::MidiMessageSequence& sequence, int numPrograms);
} // namespace ZephRender
