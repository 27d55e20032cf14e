/*
 * Reads a Standard MIDI File into one merged sequence timed in seconds, and refuses files that
 * have no time division or no notes. loadMidiFile checks the path, opens a stream and hands it to
 * loadMidiStream, which parses the data, converts the ticks, merges the tracks and pairs the
 * notes. Both clear the output first, so a failure always leaves it empty, and each reason goes
 * through fail so the message names the file. describeIgnoredProgramChanges then scans a loaded
 * sequence for programs the instrument lacks and sums them up in one line.
 */
#include "MidiFileLoader.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ZephRender
{
namespace
{
    juce::Result fail (const juce::String& name, const juce::String& reason)
    {
        return juce::Result::fail ("cannot use MIDI file " + name + ": " + reason);
    }

    /** A time division that gives ticks a length: ticks per quarter note, or
        SMPTE frames per second with ticks per frame. Zero in either form
        leaves the converter dividing by zero or the timestamps in ticks. */
    bool hasTimeDivision (short timeFormat)
    {
        // Positive means ticks per quarter note (480 passes); negative is the SMPTE form, whose
        // low byte holds ticks per frame and must not be zero. A zero format fails both tests.
        return timeFormat > 0 || (timeFormat < 0 && (timeFormat & 0xff) != 0);
    }
} // namespace

juce::Result loadMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence)
{
    // Cleared before any check, so every early return leaves the caller an empty sequence.
    sequence.clear();
    const auto name = file.getFullPathName();

    if (file.isDirectory())
        return fail (name, "it is a directory");

    if (! file.existsAsFile())
        return fail (name, "no such file");

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return fail (name, stream.getStatus().getErrorMessage());

    return loadMidiStream (stream, name, sequence);
}

juce::Result loadMidiStream (juce::InputStream& stream, const juce::String& name, juce::MidiMessageSequence& sequence)
{
    sequence.clear();

    juce::MidiFile midiFile;
    // The true asks JUCE to add a note-off for each note-on that has none.
    if (! midiFile.readFrom (stream, true))
        return fail (name, "not a valid Standard MIDI File");

    if (! hasTimeDivision (midiFile.getTimeFormat()))
        return fail (name, "its header has no time division");

    // Converted while the tracks are still separate, so every track's ticks are read through the
    // file's tempo map; the merge below then copies timestamps that are already in seconds.
    midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        merged.addSequence (*midiFile.getTrack (track), 0.0);

    // The copies that addSequence made are not linked to each other; this pairs each note-on with
    // its note-off in the merged order.
    merged.updateMatchedPairs();

    // A file holding only controllers or meta events counts as having no notes.
    const bool hasNotes = std::any_of (merged.begin(), merged.end(),
                                       [] (const auto* holder)
                                       { return holder->message.isNoteOn(); });
    if (! hasNotes)
        return fail (name, "it contains no notes");

    // The caller's sequence is replaced only once every check has passed.
    sequence.swapWith (merged);
    return juce::Result::ok();
}

juce::String describeIgnoredProgramChanges (const juce::MidiMessageSequence& sequence, int numPrograms)
{
    std::optional<int> first;
    int numIgnored = 0;

    for (const auto* holder : sequence)
    {
        // Only programs from numPrograms upward are counted. With 7 programs, changes to 9, 3 and
        // 12 give first = 9 and numIgnored = 2, so the text reads "to 9 (and 1 more)".
        if (! holder->message.isProgramChange() || holder->message.getProgramChangeNumber() < numPrograms)
            continue;

        if (! first.has_value())
            first = holder->message.getProgramChangeNumber();
        ++numIgnored;
    }

    // No out-of-range change: the empty string tells the caller there is nothing to report.
    if (! first.has_value())
        return {};

    return "ignored Program Change to " + juce::String (*first)
           + (numIgnored > 1 ? " (and " + juce::String (numIgnored - 1) + " more)" : juce::String())
           + "; the instrument has programs 0-" + juce::String (numPrograms - 1);
}
} // namespace ZephRender
