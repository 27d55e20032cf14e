// Feeds the renderer's MIDI loading and its length check damaged copies of
// ordinary MIDI files, the way a bad download or a broken export hands them
// over. One flipped byte in a delta time once made a short piece last 78
// hours and the renderer fill the disk with it. Every case is mutated from a
// seed built here with a fixed random seed, so a failing round can be
// repeated exactly. Meant to run in the sanitized build, where a bad read or
// undefined behaviour stops it at once.
//
// Every case must either load a piece whose longest render is bounded by the
// length limit, or be refused with a one-line reason; and no case may take
// long. In Debug, JUCE's parser reports an assertion for a damaged status
// byte (0xf0 or 0xf7 where a short message belongs) and reads on safely; those
// lines are expected.

#include "PluginProcessor.h"
#include "zeph-render/MidiFileLoader.h"
#include "zeph-render/RenderLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{
using namespace ZephRender;

juce::MemoryBlock bytesOf (const juce::MidiFile& midiFile)
{
    juce::MemoryOutputStream stream;
    midiFile.writeTo (stream, 1);
    return stream.getMemoryBlock();
}

/** Ordinary files of the kinds a sequencer exports: a tempo track beside a
    part, a tempo change mid-piece, SMPTE timing, and one written by hand with
    running status, a SysEx and a text event. */
std::vector<juce::MemoryBlock> makeSeeds()
{
    std::vector<juce::MemoryBlock> seeds;

    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence tempo, part;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
        part.addEvent (juce::MidiMessage::programChange (1, 3), 0.0);
        for (int note = 0; note < 8; ++note)
        {
            part.addEvent (juce::MidiMessage::noteOn (1, 60 + note, (juce::uint8) 100), note * 240.0);
            part.addEvent (juce::MidiMessage::noteOff (1, 60 + note), note * 240.0 + 200.0);
        }
        part.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 500.0);
        part.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 1900.0);
        file.addTrack (tempo);
        file.addTrack (part);
        seeds.push_back (bytesOf (file));
    }

    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 90), 0.0);
        track.addEvent (juce::MidiMessage::tempoMetaEvent (250000), 192.0);
        track.addEvent (juce::MidiMessage::pitchWheel (2, 12000), 200.0);
        track.addEvent (juce::MidiMessage::noteOff (2, 48), 384.0);
        track.addEvent (juce::MidiMessage::noteOn (2, 55, (juce::uint8) 70), 400.0);
        file.addTrack (track);
        seeds.push_back (bytesOf (file));
    }

    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 500.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 64), 1000.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 67), 1500.0);
        file.addTrack (track);
        auto bytes = bytesOf (file);

        // 25 frames a second of 40 ticks, a millisecond a tick, set in the
        // header by hand: MidiFile::setSmpteTimeFormat shifts a negative
        // number, which the sanitized build stops at.
        bytes[12] = (char) 0xe7;
        bytes[13] = (char) 40;
        seeds.push_back (bytes);
    }

    {
        // Type 0, 480 ticks a beat: a SysEx, a track name, notes in running
        // status (a note-on of velocity 0 ends a note) and the end of track.
        const unsigned char bytes[] = {
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
            'M', 'T', 'r', 'k', 0, 0, 0, 40,
            0x00, 0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7,
            0x00, 0xff, 0x03, 0x04, 'l', 'e', 'a', 'd',
            0x00, 0x90, 0x3c, 0x64,
            0x83, 0x60, 0x3c, 0x00,
            0x00, 0x40, 0x64,
            0x83, 0x60, 0x40, 0x00,
            0x81, 0x70, 0xb0, 0x07, 0x50,
            0x00, 0xff, 0x2f, 0x00
        };
        seeds.emplace_back (bytes, sizeof (bytes));
    }

    return seeds;
}

class Mutator
{
public:
    explicit Mutator (std::uint32_t seed)
        : random (seed)
    {}

    juce::MemoryBlock mutate (const std::vector<juce::MemoryBlock>& seeds)
    {
        auto blob = seeds[random() % seeds.size()];
        const int steps = 1 + (int) (random() % 4);
        for (int step = 0; step < steps; ++step)
            mutateOnce (blob);

        // Damage inside a track mostly leaves the chunk lengths as they were;
        // half the cases get lengths that fit again, so the events are read.
        if (random() % 2 == 0)
            refitChunks (blob);

        return blob;
    }

private:
    static void refitChunks (juce::MemoryBlock& blob)
    {
        const auto size = blob.getSize();
        const auto* bytes = static_cast<const unsigned char*> (blob.getData());

        for (size_t at = 14; at + 8 <= size;)
        {
            const auto claimed = ((size_t) bytes[at + 4] << 24) | ((size_t) bytes[at + 5] << 16)
                                 | ((size_t) bytes[at + 6] << 8) | (size_t) bytes[at + 7];
            const auto rest = size - at - 8;
            if (claimed <= rest && rest - claimed >= 8)
            {
                at += 8 + claimed;
                continue;
            }

            for (size_t i = 0; i < 4; ++i)
                blob[at + 4 + i] = (char) ((rest >> (8 * (3 - i))) & 0xff);
            break;
        }
    }

    void mutateOnce (juce::MemoryBlock& blob)
    {
        const auto size = blob.getSize();
        switch (random() % 9)
        {
            case 0: // flip one bit
                if (size > 0)
                    blob[pick (size)] ^= (char) (1 << (random() % 8));
                break;
            case 1: // a random byte
                if (size > 0)
                    blob[pick (size)] = (char) (random() & 0xff);
                break;
            case 2: // a delta time (or any variable-length number) at its largest, or one byte short of an end
            {
                static const unsigned char longest[] = { 0xff, 0xff, 0xff, 0x7f };
                static const unsigned char unended[] = { 0xff, 0xff, 0xff, 0xff };
                const auto* value = random() % 4 == 0 ? unended : longest;
                const auto count = (size_t) (1 + random() % 4);
                if (random() % 2 == 0 && size >= count)
                    std::memcpy (blob.begin() + pick (size - count + 1), value + 4 - count, count);
                else
                    blob.insert (value + 4 - count, count, pick (size + 1));
                break;
            }
            case 3: // a chunk length, or any 32-bit field, at its limits
                if (size >= 4)
                {
                    static const juce::uint32 limits[] = { 0u, 1u, 6u, 0x7fu, 0xffffu, 0x7fffffffu, 0x80000000u, 0xffffffffu };
                    const auto value = limits[random() % std::size (limits)];
                    // Often where the header's and the first track's lengths are.
                    const size_t at = random() % 2 == 0 ? (random() % 2 == 0 ? 4 : 18) : pick (size - 3);
                    for (size_t i = 0; i < 4 && at + i < size; ++i)
                        blob[at + i] = (char) ((value >> (8 * (3 - i))) & 0xff);
                }
                break;
            case 4: // the time division, or a tempo, at an extreme
                if (size >= 14 && random() % 2 == 0)
                {
                    static const juce::uint16 divisions[] = { 0x0000, 0x0001, 0x7fff, 0x8000, 0xe700, 0xe701, 0xff00, 0xffff, 0x8001 };
                    const auto division = divisions[random() % std::size (divisions)];
                    blob[12] = (char) (division >> 8);
                    blob[13] = (char) (division & 0xff);
                }
                else
                {
                    for (size_t i = 0; i + 5 < size; ++i)
                    {
                        if ((unsigned char) blob[i] == 0xff && blob[i + 1] == 0x51 && blob[i + 2] == 0x03)
                        {
                            const juce::uint32 tempo = random() % 2 == 0 ? 0xffffffu : random() % 3;
                            blob[i + 3] = (char) (tempo >> 16);
                            blob[i + 4] = (char) ((tempo >> 8) & 0xff);
                            blob[i + 5] = (char) (tempo & 0xff);
                            break;
                        }
                    }
                }
                break;
            case 5: // cut short
                blob.setSize (size == 0 ? 0 : pick (size));
                break;
            case 6: // bytes removed from the middle
                if (size > 1)
                {
                    const auto at = pick (size);
                    blob.removeSection (at, juce::jmin (size - at, (size_t) (1 + random() % 8)));
                }
                break;
            case 7: // bytes inserted
            {
                char bytes[8];
                const auto count = (size_t) (1 + random() % 8);
                for (size_t i = 0; i < count; ++i)
                    bytes[i] = (char) (random() & 0xff);
                blob.insert (bytes, count, pick (size + 1));
                break;
            }
            default: // a stretch of events repeated, as a broken copy leaves them
                if (size > 1)
                {
                    const auto at = pick (size);
                    const juce::MemoryBlock copy (blob.begin() + at, juce::jmin (size - at, (size_t) (1 + random() % 32)));
                    blob.insert (copy.getData(), copy.getSize(), pick (size + 1));
                }
                break;
        }
    }

    size_t pick (size_t below) { return below == 0 ? 0 : (size_t) (random() % (std::uint32_t) below); }

    std::mt19937 random;
};

bool isOneLine (const juce::String& text)
{
    return text.isNotEmpty() && ! text.containsAnyOf ("\r\n");
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi (argv[1]) : 100000;
    const auto seed = (std::uint32_t) (argc > 2 ? std::strtoul (argv[2], nullptr, 0) : 20260311u);

    // Far beyond what one small file takes to read even in a sanitized Debug
    // build, far short of a render.
    constexpr double slowCaseSeconds = 2.0;

    juce::ScopedJuceInitialiser_GUI juce;
    const double tailSeconds = ZephProcessor().getTailLengthSeconds();

    // The longest file the limit lets through, at the largest rate and sample size.
    const auto largest = estimateExtent (defaultMaxLengthSeconds, tailSeconds, 192000.0, SampleFormat::float32);

    const auto seeds = makeSeeds();
    for (size_t index = 0; index < seeds.size(); ++index)
    {
        juce::MemoryInputStream stream (seeds[index], false);
        juce::MidiMessageSequence sequence;
        if (const auto result = loadMidiStream (stream, "seed.mid", sequence); result.failed() || sequence.getEndTime() > 10.0)
        {
            std::printf ("seed %d is not an ordinary file: %s\n", (int) index, result.getErrorMessage().toRawUTF8());
            return 1;
        }
    }

    Mutator mutator (seed);
    int loaded = 0, tooLong = 0, damaged = 0;
    double slowest = 0.0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int round = 0; round < rounds; ++round)
    {
        const auto blob = mutator.mutate (seeds);
        const auto caseStarted = juce::Time::getMillisecondCounterHiRes();

        juce::MemoryInputStream stream (blob, false);
        juce::MidiMessageSequence sequence;
        const auto result = loadMidiStream (stream, "case.mid", sequence);

        juce::String problem;
        if (result.failed())
        {
            ++damaged;
            if (! isOneLine (result.getErrorMessage()) || sequence.getNumEvents() != 0)
                problem = "refused without a one-line reason, or with events left: " + result.getErrorMessage();
        }
        else if (const double end = sequence.getEndTime(); ! std::isfinite (end) || end < 0.0)
        {
            problem = "loaded with its last event at " + juce::String (end) + " s";
        }
        else if (const auto length = checkPerformanceLength ("case.mid", end, defaultMaxLengthSeconds); length.failed())
        {
            ++tooLong;
            if (! isOneLine (length.getErrorMessage()) || ! length.getErrorMessage().contains ("--max-length"))
                problem = "refused as too long without naming --max-length in one line: " + length.getErrorMessage();
        }
        else
        {
            ++loaded;
            const auto extent = estimateExtent (end, tailSeconds, 192000.0, SampleFormat::float32);
            if (extent.fileBytes <= 0 || extent.fileBytes > largest.fileBytes)
                problem = "accepted at " + juce::String (end) + " s, a file of " + juce::String (extent.fileBytes) + " bytes";
        }

        const double caseSeconds = (juce::Time::getMillisecondCounterHiRes() - caseStarted) / 1000.0;
        slowest = std::max (slowest, caseSeconds);
        if (problem.isEmpty() && caseSeconds > slowCaseSeconds)
            problem = "took " + juce::String (caseSeconds, 2) + " s";

        if (problem.isNotEmpty())
        {
            std::printf ("round %d (seed %u, %d bytes): %s\n", round, seed, (int) blob.getSize(), problem.toRawUTF8());
            return 1;
        }
    }

    // A run that never reached the length check proved nothing about it.
    if (rounds >= 1000 && (loaded == 0 || tooLong == 0 || damaged == 0))
    {
        std::printf ("the mutations missed a path: %d loaded, %d too long, %d refused as damaged\n", loaded, tooLong, damaged);
        return 1;
    }

    std::printf ("%d damaged MIDI files in %.1f s (seed %u): %d loaded within the limit, %d refused as too long, "
                 "%d refused as damaged; slowest case %.1f ms\n",
                 rounds, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, seed, loaded, tooLong, damaged,
                 slowest * 1000.0);
    return 0;
}
