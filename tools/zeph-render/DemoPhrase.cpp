#include "DemoPhrase.h"

#include <cmath>

namespace ZephRender
{
namespace
{
    constexpr double beatSeconds = 0.5; // 120 BPM
    constexpr double barSeconds = 4 * beatSeconds;

    constexpr int chordChannel = 1;
    constexpr int melodyChannel = 2;
    constexpr int bendChannel = 3;
    constexpr int sustainPedal = 64;

    // A key is let go a little before the written end of its note, so that
    // repeated and adjacent notes are heard as separate strokes.
    constexpr double releaseGapSeconds = 0.02;

    struct Note
    {
        double startBeat;
        int noteNumber;
        double lengthBeats;
        int velocity;
    };

    void addNote (juce::MidiMessageSequence& sequence, int channel, const Note& note)
    {
        const double start = note.startBeat * beatSeconds;
        const double end = (note.startBeat + note.lengthBeats) * beatSeconds - releaseGapSeconds;
        sequence.addEvent (juce::MidiMessage::noteOn (channel, note.noteNumber, (juce::uint8) note.velocity), start);
        sequence.addEvent (juce::MidiMessage::noteOff (channel, note.noteNumber), end);
    }

    void addPedal (juce::MidiMessageSequence& sequence, double downSeconds, double upSeconds)
    {
        sequence.addEvent (juce::MidiMessage::controllerEvent (chordChannel, sustainPedal, 127), downSeconds);
        sequence.addEvent (juce::MidiMessage::controllerEvent (chordChannel, sustainPedal, 0), upSeconds);
    }

    /** A chord as a player strums it: bass first, each higher note 30 ms later. */
    void addChord (juce::MidiMessageSequence& sequence, double startBeat, double lengthBeats,
                   std::initializer_list<int> noteNumbers, int velocity)
    {
        constexpr double strumSeconds = 0.03;
        double offsetBeats = 0.0;

        for (const int noteNumber : noteNumbers)
        {
            addNote (sequence, chordChannel, { startBeat + offsetBeats, noteNumber, lengthBeats - offsetBeats, velocity });
            offsetBeats += strumSeconds / beatSeconds;
            velocity -= 6; // the upper notes of a strum land a little softer
        }
    }
} // namespace

juce::MidiMessageSequence makeDemoPhrase()
{
    juce::MidiMessageSequence sequence;

    // Fmaj7 - G6 - Em7 - Am7, voiced as bass plus third and seventh (or sixth),
    // so chords, their release tails and the melody fit in eight voices.
    addChord (sequence, 0.0, 4.0, { 41, 57, 64 }, 84);
    addChord (sequence, 4.0, 4.0, { 43, 59, 64 }, 78);

    // Bars 3 and 4: short chord strokes that the pedal holds, lifted just
    // before the next chord so the harmonies do not smear into each other.
    addChord (sequence, 8.0, 0.75, { 40, 55, 62 }, 90);
    addPedal (sequence, 8.0 * beatSeconds + 0.05, 3 * barSeconds - 0.03);
    addChord (sequence, 12.0, 0.75, { 45, 60, 67 }, 80);
    addPedal (sequence, 12.0 * beatSeconds + 0.05, 17.0 * beatSeconds);

    const Note melody[] = {
        { 1.0, 76, 1.0, 88 }, { 2.0, 79, 1.0, 96 }, { 3.0, 81, 1.5, 112 }, // E G A
        { 4.5, 79, 0.5, 74 },
        { 5.0, 74, 2.0, 100 },
        { 7.0, 76, 1.0, 82 }, // G D E
        { 8.0, 71, 1.0, 104 },
        { 9.0, 74, 0.5, 72 },
        { 9.5, 76, 0.5, 86 },   // B D E
        { 10.0, 79, 1.2, 120 }, // G, the peak
    };

    for (const auto& note : melody)
        addNote (sequence, melodyChannel, note);

    // The closing E5 starts a whole tone flat (wheel fully down, -2 semitones)
    // and glides up over 0.4 s with an ease-out curve, like a guitarist's bend;
    // the wheel ends centred, so nothing is left detuned.
    const double bendStart = 12.0 * beatSeconds;
    constexpr double bendSeconds = 0.4;
    constexpr int bendSteps = 40;

    sequence.addEvent (juce::MidiMessage::pitchWheel (bendChannel, 0), bendStart);
    addNote (sequence, bendChannel, { 12.0, 76, 5.0, 100 });

    for (int step = 1; step <= bendSteps; ++step)
    {
        const double progress = step / (double) bendSteps;
        const double eased = std::sin (progress * juce::MathConstants<double>::halfPi);
        const int wheel = juce::jlimit (0, 16383, (int) std::lround (8192.0 * eased));
        sequence.addEvent (juce::MidiMessage::pitchWheel (bendChannel, wheel), bendStart + 0.05 + progress * bendSeconds);
    }

    sequence.updateMatchedPairs();
    return sequence;
}
} // namespace ZephRender
