#include "MidiFileLoader.h"

#include <algorithm>

namespace ZephRender
{
juce::Result loadMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence)
{
    sequence.clear();
    const auto fail = [&file] (const juce::String& reason)
    { return juce::Result::fail ("cannot use MIDI file " + file.getFullPathName() + ": " + reason); };

    if (file.isDirectory())
        return fail ("it is a directory");

    if (! file.existsAsFile())
        return fail ("no such file");

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return fail (stream.getStatus().getErrorMessage());

    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream, true))
        return fail ("not a valid Standard MIDI File");

    // A zero time division gives ticks no length at all; the converter would
    // then leave the timestamps in ticks.
    if (midiFile.getTimeFormat() == 0)
        return fail ("its header has no time division");

    midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        merged.addSequence (*midiFile.getTrack (track), 0.0);

    merged.updateMatchedPairs();

    const bool hasNotes = std::any_of (merged.begin(), merged.end(),
                                       [] (const auto* holder)
                                       { return holder->message.isNoteOn(); });
    if (! hasNotes)
        return fail ("it contains no notes");

    sequence.swapWith (merged);
    return juce::Result::ok();
}
} // namespace ZephRender
