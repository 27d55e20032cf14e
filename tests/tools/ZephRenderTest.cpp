/*
 * Tests the offline MIDI-to-WAV renderer one piece at a time: command-line parsing and its
 * messages, parameter lookup and setup, MIDI loading through the tempo map, the sample-accurate
 * render loop, the WAV writer's temporary file and commit, and the length and disk-space limits.
 * Most tests are tables of inputs with the options, values or message fragments they should give,
 * checked in a loop under a SCOPED_TRACE that names the failing row. Renders use either the real
 * ZephProcessor or DroneProcessor, a stub that never falls silent, so that only the renderer's
 * tail bound can end it. File tests work inside a ScratchFolder and compare its listing before and
 * after, so a stray temporary file shows up as a failure. Error messages are checked to stay on
 * one line and to name the file or option involved.
 */
#include "PluginProcessor.h"
#include "kolt/syn/DcBlocker.h"
#include "support/ScratchFolder.h"
#include "support/StubProcessor.h"
#include "zeph-render/CommandLine.h"
#include "zeph-render/InstrumentSetup.h"
#include "zeph-render/MidiFileLoader.h"
#include "zeph-render/OfflineRenderer.h"
#include "zeph-render/OutputTarget.h"
#include "zeph-render/RenderLimits.h"
#include "zeph-render/WavFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace ZephRender;

namespace
{
// Seven names, so valid indices run 0 to 6; the parser matches --program names against this list,
// as the rows that resolve "wobble" to 3 and "SQUARE-bite" to 2 show.
const juce::StringArray programNames { "Moving Saw", "Glass Morph", "Square Bite", "Wobble", "Vox Morph", "Deep Table", "Air Sine" };

// Writes a MidiFile as a type 1 file into memory, so tests can put real MIDI bytes on disk and
// load them back through loadMidiFile.
juce::MemoryBlock midiFileBytes (const juce::MidiFile& midiFile)
{
    juce::MemoryOutputStream stream;
    midiFile.writeTo (stream, 1);
    return stream.getMemoryBlock();
}

// Builds one note on channel 1 at velocity 100, with times in seconds; updateMatchedPairs links
// the note-on to its note-off so getIndexOfMatchingKeyUp can find the release.
juce::MidiMessageSequence oneNote (int noteNumber, double startSeconds, double endSeconds)
{
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 100), startSeconds);
    sequence.addEvent (juce::MidiMessage::noteOff (1, noteNumber), endSeconds);
    sequence.updateMatchedPairs();
    return sequence;
}

// Returns the first frame where either of the first two channels is non-zero, or -1 for a wholly
// silent buffer; channel 1 is read unchecked, so the buffer must have at least two channels, as
// rendered output does.
int firstNonZeroSample (const juce::AudioBuffer<float>& audio)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample (0, i) != 0.0f || audio.getSample (1, i) != 0.0f)
            return i;
    return -1;
}

/** A mono instrument that puts out a constant level forever, so only the
    renderer's bound can end its tail. */
class DroneProcessor final : public StubProcessor
{
public:
    // Constant output value; since it never varies, it is both the peak and the RMS a render of it
    // should report.
    static constexpr float level = 0.5f;
    // Reported tail length; the renderer's bound is this plus one second, which both
    // EndlessSoundStopsAtTheTailBound and the extent estimate count on.
    static constexpr double tailSeconds = 0.5;

    // A single mono output bus, so the renderer itself has to spread one channel to stereo.
    DroneProcessor()
        : StubProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::mono(), true))
    {}

    // Clears every channel, then fills channel 0 with the level whatever MIDI arrives, so the
    // sound never decays and never follows the notes.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.clear();
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), level, buffer.getNumSamples());
    }
    using juce::AudioProcessor::processBlock;

    // Declares MIDI input so it can stand in for an instrument.
    bool acceptsMidi() const override { return true; }
    double getTailLengthSeconds() const override { return tailSeconds; }
};
} // namespace

// Each row pairs an argument list with the Options it should yield; every Options field that a row
// does not name must keep its default.
TEST (ZephRenderArguments, AcceptsWellFormedCommandLines)
{
    // Starts from a default-constructed Options and applies one change, so a row only spells out
    // the fields it expects to differ.
    const auto expect = [] (std::function<void (Options&)> change)
    {
        Options options;
        change (options);
        return options;
    };

    // Rates from 22050 to 192000 Hz and block sizes from 1 to 8192 are accepted; the refusal rows
    // probe one step beyond each end. Program names match in any case with a hyphen for a space.
    // --set entries keep their order and their repeats. --version and --help are accepted even
    // beside a value that would otherwise be refused, and that value is not applied.
    const std::pair<juce::StringArray, Options> cases[] = {
        { juce::StringArray {}, Options {} },
        { juce::StringArray { "-o", "x.wav" }, expect ([] (Options& o)
                                                       { o.outputPath = "x.wav"; }) },
        { juce::StringArray { "--output", "a b.wav" }, expect ([] (Options& o)
                                                               { o.outputPath = "a b.wav"; }) },
        { juce::StringArray { "--midi", "song.mid", "--rate", "44100", "--block", "1" },
          expect ([] (Options& o)
                  { o.midiPath = "song.mid"; o.sampleRateHz = 44100; o.blockSize = 1; }) },
        { juce::StringArray { "--rate", "22050", "--block", "8192" }, expect ([] (Options& o)
                                                                              { o.sampleRateHz = 22050; o.blockSize = 8192; }) },
        { juce::StringArray { "--rate", "192000" }, expect ([] (Options& o)
                                                            { o.sampleRateHz = 192000; }) },
        // The rate is read as --set reads a frequency.
        { juce::StringArray { "--rate", "44.1k" }, expect ([] (Options& o)
                                                           { o.sampleRateHz = 44100; }) },
        { juce::StringArray { "--rate", "44.1kHz" }, expect ([] (Options& o)
                                                             { o.sampleRateHz = 44100; }) },
        { juce::StringArray { "--rate", "48 kHz" }, expect ([] (Options& o)
                                                            { o.sampleRateHz = 48000; }) },
        { juce::StringArray { "--rate", "22.05K" }, expect ([] (Options& o)
                                                            { o.sampleRateHz = 22050; }) },
        { juce::StringArray { "--rate", "96000 Hz" }, expect ([] (Options& o)
                                                              { o.sampleRateHz = 96000; }) },
        { juce::StringArray { "--version", "--rate", "abc" }, expect ([] (Options& o)
                                                                      { o.showVersion = true; }) },
        { juce::StringArray { "--program", "0" }, expect ([] (Options& o)
                                                          { o.program = 0; }) },
        { juce::StringArray { "--program", "6", "-o", "p.wav" }, expect ([] (Options& o)
                                                                         { o.program = 6; o.outputPath = "p.wav"; }) },
        { juce::StringArray { "--all-programs", "renders", "--midi", "x.mid" },
          expect ([] (Options& o)
                  { o.allProgramsDir = "renders"; o.midiPath = "x.mid"; }) },
        // Help wins over everything else, even arguments that would be refused.
        { juce::StringArray { "--rate", "abc", "-h" }, expect ([] (Options& o)
                                                               { o.showHelp = true; }) },
        { juce::StringArray { "--help" }, expect ([] (Options& o)
                                                  { o.showHelp = true; }) },
        { juce::StringArray { "--program", "wobble" }, expect ([] (Options& o)
                                                               { o.program = 3; }) },
        { juce::StringArray { "--program", "SQUARE-bite" }, expect ([] (Options& o)
                                                                    { o.program = 2; }) },
        { juce::StringArray { "-o", "-", "--bits", "16", "-q" }, expect ([] (Options& o)
                                                                         { o.outputPath = "-"; o.sampleFormat = SampleFormat::int16; o.quiet = true; }) },
        { juce::StringArray { "--bits", "32f", "-o", "/dev/null", "--list-params" },
          expect ([] (Options& o)
                  { o.sampleFormat = SampleFormat::float32; o.outputPath = "/dev/null"; o.listParams = true; }) },
        { juce::StringArray { "--set", "cutoff=2.5 kHz", "--set", "morph=60%", "--set", "cutoff=1k" },
          expect ([] (Options& o)
                  { o.settings = { { "cutoff", "2.5 kHz" }, { "morph", "60%" }, { "cutoff", "1k" } }; }) },
        { juce::StringArray { "--max-length", "79h", "--midi", "long.mid" }, expect ([] (Options& o)
                                                                                     { o.maxLengthSeconds = 79 * 3600.0; o.midiPath = "long.mid"; }) },
        { juce::StringArray { "--state", "a.state", "--save-state", "b.state", "-o", "Song.WAV", "--list-programs" },
          expect ([] (Options& o)
                  { o.statePath = "a.state"; o.saveStatePath = "b.state"; o.outputPath = "Song.WAV"; o.listPrograms = true; }) },
    };

    // Compares field by field rather than whole objects, so a failure names the one field that
    // differs.
    for (const auto& [args, expected] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto parsed = parseArguments (args, programNames);
        // ASSERT ends the test on a refusal and prints the parser's reason, before *parsed.options
        // would be read from an empty optional.
        ASSERT_TRUE (parsed.options.has_value()) << parsed.error;

        const auto& options = *parsed.options;
        EXPECT_EQ (options.midiPath, expected.midiPath);
        EXPECT_EQ (options.outputPath, expected.outputPath);
        EXPECT_EQ (options.allProgramsDir, expected.allProgramsDir);
        EXPECT_EQ (options.sampleRateHz, expected.sampleRateHz);
        EXPECT_EQ (options.blockSize, expected.blockSize);
        EXPECT_EQ (options.program, expected.program);
        EXPECT_EQ (options.showHelp, expected.showHelp);
        EXPECT_EQ (options.showVersion, expected.showVersion);
        EXPECT_EQ (options.quiet, expected.quiet);
        EXPECT_EQ (options.listPrograms, expected.listPrograms);
        EXPECT_EQ (options.listParams, expected.listParams);
        EXPECT_EQ (options.sampleFormat, expected.sampleFormat);
        EXPECT_EQ (options.statePath, expected.statePath);
        EXPECT_EQ (options.saveStatePath, expected.saveStatePath);
        EXPECT_EQ (options.settings, expected.settings);
        EXPECT_EQ (options.maxLengthSeconds, expected.maxLengthSeconds);
    }
}

// Each row names an argument list that must be refused and a fragment that its error message must
// contain.
TEST (ZephRenderArguments, RefusesBadCommandLinesWithOneLineReason)
{
    // 4294967296048000 is 2^32 × 10^6 + 48000, so cut to 32 bits it would read as an accepted
    // 48000. "4.8e4" shows that exponents are refused. An empty -o value counts as missing. Output
    // names must end in .wav, in any case, so "song.wav.txt" fails.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { juce::StringArray { "--rate", "22049" }, "--rate expects" },
        { juce::StringArray { "--rate", "192001" }, "--rate expects" },
        { juce::StringArray { "--rate", "44.1" }, "'44.1'" },
        { juce::StringArray { "--rate", "44100.5" }, "--rate expects a whole number" },
        { juce::StringArray { "--rate", "48kbps" }, "--rate expects" },
        { juce::StringArray { "--rate", "192.1k" }, "--rate expects" },
        { juce::StringArray { "--rate", "-48000" }, "--rate expects" },
        { juce::StringArray { "--rate", "4.8e4" }, "--rate expects" },
        { juce::StringArray { "--rate", "4294967296048000" }, "--rate expects" },
        { juce::StringArray { "--block", "0" }, "--block expects" },
        { juce::StringArray { "--block", "8193" }, "--block expects" },
        { juce::StringArray { "--program", "7" }, "from 0 to 6" },
        { juce::StringArray { "--program", "-1" }, "--program expects" },
        { juce::StringArray { "--rate" }, "--rate needs a value" },
        { juce::StringArray { "-o", "" }, "-o needs a value" },
        { juce::StringArray { "--bogus" }, "unknown option '--bogus'" },
        { juce::StringArray { "song.mid" }, "unexpected argument 'song.mid'" },
        { juce::StringArray { "-o", "a.wav", "--output", "b.wav" }, "more than once" },
        { juce::StringArray { "--block", "64", "--block", "64" }, "more than once" },
        { juce::StringArray { "--all-programs", "d", "-o", "x.wav" }, "cannot be combined with -o" },
        { juce::StringArray { "--all-programs", "d", "--program", "2" }, "cannot be combined with --program" },
        { juce::StringArray { "--all-programs", "d", "--save-state", "s" }, "cannot be combined with --save-state" },
        { juce::StringArray { "--program", "wobbly" }, "or a program name" },
        { juce::StringArray { "--program", "" }, "--program needs a value" },
        { juce::StringArray { "--bits", "32" }, "16, 24 or 32f" },
        { juce::StringArray { "--bits", "8" }, "16, 24 or 32f" },
        { juce::StringArray { "-o", "song.flac" }, "only WAV files" },
        { juce::StringArray { "-o", "dir/song.mp3" }, "only WAV files" },
        { juce::StringArray { "--output", "song.wav.txt" }, "only WAV files" },
        { juce::StringArray { "--set", "cutoff" }, "expects ID=VALUE" },
        { juce::StringArray { "--set", "=2k" }, "expects ID=VALUE" },
        { juce::StringArray { "--set", "cutoff=" }, "expects ID=VALUE" },
        { juce::StringArray { "--state", "a", "--state", "b" }, "more than once" },
        { juce::StringArray { "-o", "-", "--save-state", "-" }, "standard output" },
        { juce::StringArray { "--max-length", "90" }, "--max-length expects a time with its unit" },
        { juce::StringArray { "--max-length", "2 hours" }, "'2 hours'" },
        { juce::StringArray { "--max-length", "1h", "--max-length", "2h" }, "more than once" },
    };

    for (const auto& [args, fragment] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto parsed = parseArguments (args, programNames);
        // Every refusal must leave options empty and give a one-line reason that contains the
        // row's fragment.
        EXPECT_FALSE (parsed.options.has_value());
        EXPECT_TRUE (parsed.error.contains (fragment)) << parsed.error;
        EXPECT_FALSE (parsed.error.containsAnyOf ("\r\n"));
    }
}

// A bare file name is refused. When the word looks like a MIDI or WAV file, the message suggests
// --midi or -o, shell-quoted where needed; otherwise it falls back to "(try --help)".
TEST (ZephRenderArguments, BareFileNameSuggestsTheOptionThatTakesIt)
{
    // A MIDI file is known by its name, or by its first bytes whatever its name.
    ScratchFolder scratch;
    // No extension: only the MIDI bytes written below mark this file as MIDI.
    const auto unnamed = (scratch / "take 3").getFullPathName();
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    juce::MidiFile midiFile;
    midiFile.addTrack (track);
    const auto bytes = midiFileBytes (midiFile);
    ASSERT_TRUE (juce::File (unnamed).replaceWithData (bytes.getData(), bytes.getSize()));
    // Plain text with no extension, so nothing points to MIDI and the message falls back to
    // --help.
    ASSERT_TRUE ((scratch / "notes").replaceWithText ("not MIDI"));

    // A name with a quote is shell-quoted in the suggestion, as 'my song'\''s.mid' shows. A second
    // MIDI name after --midi is refused as one too many. A bare ".mid" gets no suggestion.
    const std::pair<juce::StringArray, juce::String> cases[] = {
        { { "song.mid" }, "unexpected argument 'song.mid'; to render a MIDI file, use --midi song.mid" },
        { { "--rate", "44100", "Song.MIDI" }, "unexpected argument 'Song.MIDI'; to render a MIDI file, use --midi Song.MIDI" },
        { { "my song's.mid" }, "unexpected argument 'my song's.mid'; to render a MIDI file, use --midi 'my song'\\''s.mid'" },
        { { unnamed }, "unexpected argument '" + unnamed + "'; to render a MIDI file, use --midi '" + unnamed + "'" },
        { { "--midi", "a.mid", "b.mid" }, "unexpected argument 'b.mid'; --midi takes one MIDI file, and one is named already" },
        { { "--midi", "a.mid", "out.wav" }, "unexpected argument 'out.wav'; to write into a WAV file, use -o out.wav" },
        { { (scratch / "notes").getFullPathName() }, "unexpected argument '" + (scratch / "notes").getFullPathName() + "' (try --help)" },
        { { ".mid" }, "unexpected argument '.mid' (try --help)" },
    };

    for (const auto& [args, message] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto parsed = parseArguments (args, programNames);
        EXPECT_FALSE (parsed.options.has_value());
        // Whole messages are compared rather than fragments, so both wording and quoting are
        // fixed.
        EXPECT_EQ (parsed.error, message);
    }
}

// fileNameForProgram zero-pads the index to two digits and lowercases the name. It turns each run
// of other characters into one hyphen, with none at either end. A name left empty becomes
// "program", so "../.." yields a plain name with no separators.
TEST (ZephRenderArguments, ProgramFileNamesSortByIndexAndAreSafe)
{
    const std::tuple<int, const char*, const char*> cases[] = {
        { 0, "Moving Saw", "00-moving-saw.wav" },
        { 6, "Air Sine", "06-air-sine.wav" },
        { 12, "  Vox/Morph!! 2 ", "12-vox-morph-2.wav" },
        { 3, "../..", "03-program.wav" },
        { 4, "", "04-program.wav" },
    };

    for (const auto& [index, name, expected] : cases)
        EXPECT_EQ (fileNameForProgram (index, name), expected) << name;
}

// findParameter must accept each parameter's ID and full caption in any case, with spaces dropped
// or turned into hyphens, and must not match partial words or longer phrases.
TEST (ZephRenderSettings, ParametersAreFoundByIdOrCaptionInAnyCase)
{
    ZephProcessor processor;

    // Every ID and every caption, as shown and as a user might type it,
    // finds its own parameter and no other.
    for (auto* p : processor.getParameters())
    {
        // Every parameter has to be ranged; ASSERT_NE ends the test if one is not, since
        // findParameter's result is compared as this type.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (parameter, nullptr);
        // A limit of 100 characters asks for the caption untruncated.
        const auto caption = parameter->getName (100);

        for (const auto& spelling : { parameter->paramID, parameter->paramID.toUpperCase(), caption, caption.toLowerCase(),
                                      caption.toUpperCase(), caption.removeCharacters (" "), caption.replaceCharacter (' ', '-') })
            EXPECT_EQ (findParameter (processor, spelling), parameter) << spelling.quoted();
    }

    // Empty and blank names, single words from a caption and a caption with extra words all find
    // nothing.
    for (const auto* unknown : { "", " ", "amount", "env", "cutoff frequency" })
        EXPECT_EQ (findParameter (processor, unknown), nullptr) << unknown;

    // The value lands in the parameter that was meant.
    const std::tuple<const char*, const char*, const char*, float> cases[] = {
        { "env amount", "40%", Params::ID::envamt, 0.4f },
        { "ENVAMT", "40%", Params::ID::envamt, 0.4f },
        { "LFO Rate", "2Hz", Params::ID::lforate, 2.0f },
        { "Resonance", "50", Params::ID::reso, 0.5f },
        { "Volume", "-12dB", Params::ID::volume, -12.0f },
    };

    for (const auto& [name, text, id, expected] : cases)
    {
        SCOPED_TRACE (name);
        // A fresh processor for each row, so one row's setting cannot mask another's.
        ZephProcessor fresh;
        ASSERT_TRUE (applySetup (fresh, {}, {}, { { name, text } }).wasOk());
        auto* parameter = findParameter (fresh, id);
        // getValue is normalised to 0 to 1; converting back gives, for example, -12 for the volume
        // row, checked to within 0.001.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), expected, 1.0e-3f);
    }

    // An unknown name makes applySetup fail with a message that names it and points at
    // --list-params.
    const auto refused = applySetup (processor, {}, {}, { { "env amt x", "40%" } });
    EXPECT_TRUE (refused.getErrorMessage().contains ("no parameter 'env amt x'")) << refused.getErrorMessage();
    EXPECT_TRUE (refused.getErrorMessage().contains ("the names in --list-params work too")) << refused.getErrorMessage();
}

// describeIgnoredProgramChanges counts Program Changes on any channel whose number is not below
// the program count, here 7. It names one of them and counts the rest; with none it gives an empty
// string.
TEST (ZephRenderMidi, ProgramsTheInstrumentLacksAreNamedOnceForTheFile)
{
    // Adds each change 0.1 s after the previous one, starting at 0.1 s, on top of a one-second
    // note.
    const auto withPrograms = [] (std::initializer_list<std::pair<int, int>> changes) // channel, program
    {
        juce::MidiMessageSequence sequence = oneNote (60, 0.0, 1.0);
        double time = 0.0;
        for (const auto& [channel, program] : changes)
            sequence.addEvent (juce::MidiMessage::programChange (channel, program), time += 0.1);
        return sequence;
    };

    // In the last row, 127 on channel 16, 9, and 127 again are ignored, while 3 and 6 are kept.
    // That makes three ignored events, so 127 is named with "2 more" and the repeat is counted
    // again.
    const std::pair<juce::MidiMessageSequence, juce::String> cases[] = {
        { withPrograms ({}), "" },
        { withPrograms ({ { 1, 0 }, { 2, 6 } }), "" },
        { withPrograms ({ { 1, 7 } }), "ignored Program Change to 7; the instrument has programs 0-6" },
        { withPrograms ({ { 1, 3 }, { 16, 127 }, { 1, 9 }, { 2, 6 }, { 1, 127 } }),
          "ignored Program Change to 127 (and 2 more); the instrument has programs 0-6" },
    };

    for (const auto& [sequence, expected] : cases)
        EXPECT_EQ (describeIgnoredProgramChanges (sequence, 7), expected);
}

// loadMidiFile must fail on each broken file with a one-line message that names it, and must leave
// the sequence it was given empty.
TEST (ZephRenderMidi, RefusesUnusableFilesNamingThem)
{
    ScratchFolder scratch;

    // A well-formed file that holds only a tempo event and no note to render.
    juce::MidiFile tempoOnly;
    tempoOnly.setTicksPerQuarterNote (480);
    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    tempoOnly.addTrack (tempoTrack);

    // A header with a time division of 0, then one track holding a note.
    const unsigned char zeroDivision[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0,
                                           'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                           0x00, 0x90, 0x3c, 0x64, 0x60, 0x80, 0x3c, 0x40, 0x00, 0xff, 0x2f, 0x00 };

    // SMPTE timing at 25 frames a second with no ticks in a frame: a division by zero.
    auto zeroTicksPerFrame = juce::MemoryBlock (zeroDivision, sizeof (zeroDivision));
    zeroTicksPerFrame[12] = (char) 0xe7;

    // A header announcing one track, followed by a track chunk that claims more bytes than there are.
    const unsigned char truncated[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
                                        'M', 'T', 'r', 'k', 0, 0, 0x10, 0, 0x00, 0x90, 0x3c };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "garbage.mid", juce::MemoryBlock ("this is not a MIDI file", 23) },
        { "empty.mid", juce::MemoryBlock() },
        { "truncated.mid", juce::MemoryBlock (truncated, sizeof (truncated)) },
        { "zero-division.mid", juce::MemoryBlock (zeroDivision, sizeof (zeroDivision)) },
        { "zero-ticks-per-frame.mid", zeroTicksPerFrame },
        { "tempo-only.mid", midiFileBytes (tempoOnly) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = scratch.folder.getChildFile (name);
        // replaceWithData deletes the file when given no bytes.
        ASSERT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::MidiMessageSequence sequence;
        // A stale event placed beforehand, so the zero count below shows that a failed load clears
        // the sequence rather than leaving it as it was.
        sequence.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0.0);

        const auto result = loadMidiFile (file, sequence);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (name)) << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n"));
        EXPECT_EQ (sequence.getNumEvents(), 0);
    }

    // A path that does not exist and a directory both fail, with the full path in the message.
    for (const auto& missing : { scratch.folder.getChildFile ("missing.mid"), scratch.folder })
    {
        juce::MidiMessageSequence sequence;
        const auto result = loadMidiFile (missing, sequence);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (missing.getFullPathName())) << result.getErrorMessage();
    }
}

// Events in one track must be timed by a tempo change stored in another, so loading has to convert
// ticks to seconds through the file's merged tempo map.
TEST (ZephRenderMidi, MergesTracksThroughTheTempoMap)
{
    ScratchFolder scratch;

    // 480 ticks per beat; 120 BPM for the first two beats (1 s), then 60 BPM.
    // The note starts half a slow beat after the change, at 1.5 s, and lasts
    // one slow beat, to 2.5 s. The tempo lives in another track than the note.
    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    // 960 ticks is two beats, the end of the 120 BPM stretch at 1 s.
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 960.0);

    juce::MidiMessageSequence melody;
    // Tick 1200 is 240 ticks, half a beat, into the 60 BPM stretch: 1 + 0.5 = 1.5 s.
    melody.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 1200.0);
    // Tick 1680 is 720 ticks, one and a half slow beats, past the change: 1 + 1.5 = 2.5 s.
    melody.addEvent (juce::MidiMessage::noteOff (2, 64), 1680.0);

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (480);
    midiFile.addTrack (conductor);
    midiFile.addTrack (melody);

    const auto file = scratch.folder.getChildFile ("tempo.mid");
    const auto bytes = midiFileBytes (midiFile);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::MidiMessageSequence sequence;
    ASSERT_TRUE (loadMidiFile (file, sequence).wasOk());

    // Scans every event because the tempo events may come first; the single note-on is the one
    // kept.
    int noteOnIndex = -1;
    for (int i = 0; i < sequence.getNumEvents(); ++i)
        if (sequence.getEventPointer (i)->message.isNoteOn())
            noteOnIndex = i;

    ASSERT_GE (noteOnIndex, 0);
    EXPECT_NEAR (sequence.getEventTime (noteOnIndex), 1.5, 1.0e-9);
    // Finding the note-off this way needs the loaded sequence to have its note pairs matched.
    const int noteOffIndex = sequence.getIndexOfMatchingKeyUp (noteOnIndex);
    ASSERT_GE (noteOffIndex, 0);
    EXPECT_NEAR (sequence.getEventTime (noteOffIndex), 2.5, 1.0e-9);
}

// Renders one short note on the real instrument in blocks of 100. The output must be finite and
// audible, must end within a computed bound, and must match the stats reported for it.
TEST (ZephRenderOffline, ShortRenderIsFiniteAudibleAndItsTailEnds)
{
    ZephProcessor processor;
    constexpr double sampleRate = 22050.0;
    constexpr double noteOnSeconds = 0.1;
    constexpr double noteOffSeconds = 0.3;

    const auto rendered = render (processor, oneNote (60, noteOnSeconds, noteOffSeconds), sampleRate, 100);
    const auto& audio = rendered.audio;
    ASSERT_EQ (audio.getNumChannels(), 2);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << "channel " << c << " sample " << i;

    // Peak over all channels above 0.01, so the note was heard.
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.01f);

    // The envelope releases linearly to zero in the release time; the output's
    // DC blocker (5 Hz) then lets what offset is left fall below the threshold
    // within ln(1 / threshold) time constants; then the renderer holds 0.25 s
    // of silence and stops. 20 ms covers the last block's sub-block event handling.
    const double releaseSeconds = processor.apvts.getRawParameterValue (Params::ID::release)->load();
    // Taking the blocker's time constant as 1 / (2π × cornerHz), about 31.8 ms at 5 Hz, a
    // full-scale offset reaches the threshold after ln(1 / threshold) of them.
    const double dcSettleSeconds = std::log (1.0 / silenceThreshold) / (2.0 * M_PI * kolt::syn::DcBlocker::cornerHz);
    const double seconds = audio.getNumSamples() / sampleRate;
    // The render cannot stop before the note-off plus the held silence.
    EXPECT_GE (seconds, noteOffSeconds + silenceHoldSeconds);
    EXPECT_LE (seconds, noteOffSeconds + releaseSeconds + dcSettleSeconds + silenceHoldSeconds + 0.02);

    // With a 0.25 s hold at 22050 Hz, 5512.5 rounds to 5513 samples: the stretch at the end that
    // must stay below the threshold.
    const int holdSamples = (int) std::lround (silenceHoldSeconds * sampleRate);
    EXPECT_LT (audio.getMagnitude (audio.getNumSamples() - holdSamples, holdSamples), silenceThreshold);

    // The stats describe exactly what was returned.
    double sumOfSquares = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sumOfSquares += (double) audio.getSample (c, i) * audio.getSample (c, i);

    EXPECT_EQ (rendered.stats.numSamples, audio.getNumSamples());
    EXPECT_FLOAT_EQ (rendered.stats.peak, audio.getMagnitude (0, audio.getNumSamples()));
    // RMS is taken over both channels together, so the sum is divided by twice the frame count.
    EXPECT_NEAR (rendered.stats.rms, std::sqrt (sumOfSquares / (2.0 * audio.getNumSamples())), 1.0e-6);
}

// The note's first sound must land on the same sample whatever the block size, which shows that
// events take effect inside blocks and not at block starts.
TEST (ZephRenderOffline, NoteStartsAtItsOwnSampleWhateverTheBlockSize)
{
    constexpr double sampleRate = 48000.0;
    constexpr double noteOnSeconds = 0.25; // sample 12000: inside a block for every size below
    // Sample 12000; the block starts just before it are 11776 (512 × 23), 11988 (37 × 324) and
    // 8192 (4096 × 2).
    const int noteOnSample = (int) (noteOnSeconds * sampleRate);

    std::vector<int> onsets;

    for (const int blockSize : { 512, 37, 4096 })
    {
        // A fresh processor for each size, so every render starts from the same state.
        ZephProcessor processor;
        const auto rendered = render (processor, oneNote (69, noteOnSeconds, 0.3), sampleRate, blockSize);
        onsets.push_back (firstNonZeroSample (rendered.audio));
    }

    // Nothing sounds before the event and the attack is heard at once: far
    // closer to the event than any block boundary, and the same for all sizes.
    EXPECT_GE (onsets[0], noteOnSample);
    // Up to 16 samples of slack for the attack's first non-zero sample.
    EXPECT_LE (onsets[0], noteOnSample + 16);
    // The onsets must be identical across sizes, not merely close.
    EXPECT_EQ (onsets[1], onsets[0]);
    EXPECT_EQ (onsets[2], onsets[0]);
}

TEST (ZephRenderOffline, ProgramChangeTakesEffectAtItsOwnSample)
{
    // The same held note with and without a Program Change half way through
    // it: the renders are the same up to the change's sample and part there,
    // whether it falls inside a block (512) or on a block boundary (100).
    constexpr double sampleRate = 48000.0;
    constexpr double changeSeconds = 0.5;
    // Sample 24000: 512 × 46 = 23552, so it falls inside the 47th block; 100 × 240 = 24000, so it
    // falls exactly on a boundary.
    const int changeSample = (int) (changeSeconds * sampleRate);

    const auto plain = oneNote (57, 0.0, 1.0);
    auto withChange = plain;
    withChange.addEvent (juce::MidiMessage::programChange (1, 2), changeSeconds);
    withChange.sort();

    for (const int blockSize : { 512, 100 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        ZephProcessor unchanged, changed;
        const auto a = render (unchanged, plain, sampleRate, blockSize).audio;
        const auto b = render (changed, withChange, sampleRate, blockSize).audio;
        // The change must also remain the processor's current program after the render.
        ASSERT_EQ (changed.getCurrentProgram(), 2);

        // First frame where either channel differs; both renders run the same instrument from the
        // same start, so any earlier difference would mean the change acted early.
        int firstDifference = -1;
        const int length = std::min (a.getNumSamples(), b.getNumSamples());
        for (int i = 0; i < length && firstDifference < 0; ++i)
            if (a.getSample (0, i) != b.getSample (0, i) || a.getSample (1, i) != b.getSample (1, i))
                firstDifference = i;

        // It must be exactly the change sample, neither before it nor deferred to a later block
        // start.
        EXPECT_EQ (firstDifference, changeSample);
    }
}

// DroneProcessor never falls silent, so the length is set by the renderer's bound alone.
TEST (ZephRenderOffline, EndlessSoundStopsAtTheTailBound)
{
    DroneProcessor drone;
    constexpr double sampleRate = 22050.0;
    constexpr double endSeconds = 0.2;

    const auto rendered = render (drone, oneNote (60, 0.0, endSeconds), sampleRate, 256);
    const auto& audio = rendered.audio;

    // The tail may last the processor's own tail length plus one second, no more.
    const auto expectedSamples = std::lround (endSeconds * sampleRate) + std::lround ((DroneProcessor::tailSeconds + 1.0) * sampleRate);
    EXPECT_EQ (audio.getNumSamples(), expectedSamples);

    // A mono instrument is heard on both channels; a constant level is its own peak and RMS.
    for (int i = 0; i < audio.getNumSamples(); i += 997)
        EXPECT_EQ (audio.getSample (1, i), audio.getSample (0, i));

    // A constant 0.5 on both channels gives a peak and RMS of 0.5.
    EXPECT_FLOAT_EQ (rendered.stats.peak, DroneProcessor::level);
    EXPECT_FLOAT_EQ (rendered.stats.rms, DroneProcessor::level);
}

// renderTo hands each block to a callback that may refuse it; a refusal must stop the render and
// yield no stats.
TEST (ZephRenderOffline, RefusedBlockStopsTheRender)
{
    DroneProcessor drone;
    int blocksOffered = 0;

    // Blocks of 64; the callback accepts the first two blocks and refuses the third.
    const auto stats = renderTo (drone, oneNote (60, 0.0, 1.0), 22050.0, 64,
                                 [&blocksOffered] (const juce::AudioBuffer<float>&, int)
                                 { return ++blocksOffered < 3; });

    EXPECT_FALSE (stats.has_value());
    // No fourth block is offered after the refusal.
    EXPECT_EQ (blocksOffered, 3);
}

// A target inside a folder that does not exist, or a target that is already a directory, must fail
// at open with its path in the message, and nothing may be created.
TEST (ZephRenderWav, UnusableTargetLeavesTheFolderAsItWas)
{
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.folder.getChildFile ("taken").createDirectory().wasOk());
    // Snapshot of the scratch folder's entries, compared after each failed attempt.
    const auto before = scratch.listing();

    const juce::File targets[] = {
        scratch.folder.getChildFile ("missing-folder/out.wav"),
        scratch.folder.getChildFile ("taken"),
    };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFullPathName());
        WavFileWriter writer;
        const auto opened = writer.open (target, 48000.0);
        EXPECT_TRUE (opened.failed());
        EXPECT_TRUE (opened.getErrorMessage().contains (target.getFullPathName())) << opened.getErrorMessage();
        // commit after a failed open must fail too.
        EXPECT_FALSE (writer.commit().wasOk());
        EXPECT_EQ (scratch.listing(), before);
        // open must not create the missing parent folder.
        EXPECT_FALSE (scratch.folder.getChildFile ("missing-folder").exists());
    }
}

// A writer destroyed without commit must remove its temporary file and leave the existing target's
// contents alone.
TEST (ZephRenderWav, AbandonedWriteLeavesTheOldFileUntouched)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("demo.wav");
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));

    {
        WavFileWriter writer;
        ASSERT_TRUE (writer.open (target, 48000.0).wasOk());
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        ASSERT_TRUE (writer.write (block, 256));
        EXPECT_EQ (scratch.listing().size(), 2) << "the temporary file sits beside the target";
    }

    // Once the writer's scope has ended, only the original file remains.
    EXPECT_EQ (scratch.listing(), juce::StringArray { "demo.wav" });
    EXPECT_EQ (target.loadFileAsString(), "an earlier render");
}

// With no format given, open writes 24-bit stereo. After commit, the target holds the complete
// data, read back here through JUCE's WAV reader.
TEST (ZephRenderWav, CommitLeavesOnlyAComplete24BitStereoFile)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("demo.wav");
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));
    constexpr double sampleRate = 44100.0;

    // Two blocks of a known ramp, opposite in sign on the two channels.
    juce::AudioBuffer<float> block (2, 300);
    WavFileWriter writer;
    ASSERT_TRUE (writer.open (target, sampleRate).wasOk());

    for (int blockIndex = 0; blockIndex < 2; ++blockIndex)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // Frame f across both blocks maps to f / 1000 - 0.3, from -0.3 at frame 0 to 0.299 at
            // frame 599, which matches the check below.
            const float value = (float) (blockIndex * 300 + i) / 1000.0f - 0.3f;
            block.setSample (0, i, value);
            block.setSample (1, i, -value);
        }
        ASSERT_TRUE (writer.write (block, block.getNumSamples()));
    }

    // commit replaces the earlier text file with the finished WAV and leaves no temporary file
    // behind.
    ASSERT_TRUE (writer.commit().wasOk());
    EXPECT_EQ (scratch.listing(), juce::StringArray { "demo.wav" });

    juce::WavAudioFormat wav;
    // release hands the stream to createReaderFor, which owns it from then on; passing true also
    // has it deleted if opening fails.
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, sampleRate);
    // Two blocks of 300 frames.
    ASSERT_EQ (reader->lengthInSamples, 600);

    juce::AudioBuffer<float> readBack (2, 600);
    // Reads 600 frames from file position 0 into buffer position 0, filling both channels.
    ASSERT_TRUE (reader->read (&readBack, 0, 600, 0, true, true));

    // One 24-bit step is 2^-23; truncation to 24 bits costs less than a step
    // and the reader's scaling a small fraction of one.
    const float tolerance = 2.0f / 8388608.0f;
    for (int i = 0; i < 600; ++i)
    {
        const float value = (float) i / 1000.0f - 0.3f;
        ASSERT_NEAR (readBack.getSample (0, i), value, tolerance) << i;
        ASSERT_NEAR (readBack.getSample (1, i), -value, tolerance) << i;
    }
}

// parseMaxLength needs a unit (ms; s or sec; m or min; h), in any case and with an optional space,
// and accepts up to 1000 hours.
TEST (ZephRenderLimits, MaxLengthReadsTheRenderersTimeSpellingsWithMinutesAndHours)
{
    const std::pair<const char*, double> accepted[] = {
        { "350ms", 0.35 },
        { "2.5s", 2.5 },
        { "2.5 S", 2.5 },
        { "90sec", 90.0 },
        { "20m", 1200.0 },
        { "20min", 1200.0 },
        { "20 MIN", 1200.0 },
        { "1.5h", 5400.0 },
        { "0.1h", 360.0 },
        { "79h", 284400.0 },
        { "1000h", 3600000.0 },
    };

    for (const auto& [text, seconds] : accepted)
    {
        const auto parsed = parseMaxLength (text);
        ASSERT_TRUE (parsed.has_value()) << text;
        // Compared exactly, so each conversion has to produce these doubles with no rounding
        // drift.
        EXPECT_EQ (*parsed, seconds) << text;
    }

    // A bare number would be milliseconds to --set; as a limit it is a mistake.
    for (const auto* text : { "90", "", "h", "-1h", "0s", "0.0001s", "1001h", "2 hours", "1e3s", "5mh", "5hz", "1:30" })
        EXPECT_FALSE (parseMaxLength (text).has_value()) << text;
}

// checkPerformanceLength refuses a piece longer than the limit. Its message gives the length
// rounded up to whole seconds, the limit in words, and either a --max-length value that would
// admit the piece or the 1000-hour ceiling.
TEST (ZephRenderLimits, TooLongAPieceIsRefusedNamingTheOptionThatAllowsIt)
{
    struct Case
    {
        double seconds, limit;
        std::vector<const char*> fragments; ///< empty: accepted
    };

    // 0x0fffffff ticks, the largest delta time, at 960 ticks a second.
    const double largestDelta = 268435455.0 / 960.0;

    // A length equal to the limit passes, while 3600.001 s already fails and shows as 1:00:01.
    // 45.2 s shows as 0:46. NaN and infinity are refused with a mention of --max-length.
    const Case cases[] = {
        { largestDelta, 3600.0, { "song.mid lasts 77:40:21,", "longer than the 1 hour limit", "; --max-length 78h allows it" } },
        { 3600.0, 3600.0, {} },
        { 3600.001, 3600.0, { "lasts 1:00:01", "--max-length 2h" } },
        { 7200.0, 10800.0, {} },
        { 1800.0, 1200.0, { "lasts 30:00", "the 20 minute limit", "--max-length 30m" } },
        { 95.0, 90.0, { "lasts 1:35", "the 90 second limit", "--max-length 2m" } },
        { 45.2, 0.35, { "lasts 0:46", "the 0.35 second limit", "--max-length 46s" } },
        { 1.0e12, 3600.0, { "longer than the 1 hour limit", "--max-length allows at most 1000 hours" } },
        { std::numeric_limits<double>::quiet_NaN(), 3600.0, { "--max-length" } },
        { std::numeric_limits<double>::infinity(), 3600.0, { "--max-length" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        const auto result = checkPerformanceLength ("song.mid", c.seconds, c.limit);
        // Pass or fail must match whether the row lists fragments; if not, the message is printed.
        ASSERT_EQ (result.wasOk(), c.fragments.empty()) << result.getErrorMessage();

        const auto message = result.getErrorMessage();
        EXPECT_FALSE (message.containsAnyOf ("\r\n"));
        for (const auto* fragment : c.fragments)
            EXPECT_TRUE (message.contains (fragment)) << message;

        // The value the message offers must let the piece through.
        if (message.contains (" allows it"))
        {
            // Takes the word after "--max-length " up to the next space, for example "78h", and
            // parses it as a user's argument would be.
            const auto offered = parseMaxLength (message.fromFirstOccurrenceOf ("--max-length ", false, false).upToFirstOccurrenceOf (" ", false, false));
            ASSERT_TRUE (offered.has_value()) << message;
            // Rechecking with the offered limit must pass, so the suggestion is never too small.
            EXPECT_TRUE (checkPerformanceLength ("song.mid", c.seconds, *offered).wasOk()) << message;
        }
    }
}

// estimateExtent must predict the drone render's exact frame count, and WavFileWriter::fileBytes
// the exact size of a finished file in each sample format.
TEST (ZephRenderLimits, EstimateIsWhatTheRendererAndWriterProduceAtMost)
{
    // An instrument that never falls silent runs to the renderer's bound.
    DroneProcessor drone;
    constexpr double sampleRate = 22050.0;
    const auto sequence = oneNote (60, 0.0, 0.3);
    const auto rendered = render (drone, sequence, sampleRate, 256);
    // With the end at 0.3 s and a 0.5 s tail at 22050 Hz, the render has 6615 + 33075 = 39690
    // frames, and the estimate must match it.
    const auto extent = estimateExtent (sequence.getEndTime(), DroneProcessor::tailSeconds, sampleRate, SampleFormat::int24);
    EXPECT_EQ (extent.frames, rendered.audio.getNumSamples());
    EXPECT_DOUBLE_EQ (extent.seconds, (double) extent.frames / sampleRate);

    // A finished file is exactly the size worked out for its frames.
    ScratchFolder scratch;
    juce::AudioBuffer<float> block (2, 777);
    block.clear();
    // Each format in turn overwrites the same target, written as 777 frames then 500, 1277 in all.
    for (const auto format : { SampleFormat::int16, SampleFormat::int24, SampleFormat::float32 })
    {
        SCOPED_TRACE (bitsPerSample (format));
        const auto target = scratch.folder.getChildFile ("sized.wav");
        WavFileWriter writer;
        ASSERT_TRUE (writer.open (target, 44100.0, format).wasOk());
        ASSERT_TRUE (writer.write (block, 777) && writer.write (block, 500));
        ASSERT_TRUE (writer.commit().wasOk());
        // The file size must equal the prediction for 1277 frames, header included.
        EXPECT_EQ (target.getSize(), WavFileWriter::fileBytes (1277, 44100.0, format));
    }

    // At 48 kHz, 24 bits, stereo: six bytes a frame, as the reported 78-hour file had.
    const auto hours78 = estimateExtent (78 * 3600.0, 8.0, 48000.0, SampleFormat::int24);
    // 78 hours plus the 8 s tail and the 1 s bound is 280809 s, times 48000 frames.
    EXPECT_EQ (hours78.frames, (juce::int64) (78 * 3600 + 9) * 48000);
    // fileBytes for 0 frames is the header alone, so what remains is 2 channels × 3 bytes per
    // frame.
    EXPECT_EQ (hours78.fileBytes - WavFileWriter::fileBytes (0, 48000.0, SampleFormat::int24), hours78.frames * 6);
}

// checkRoom compares the estimated size of each file, times the file count, with the free bytes.
// On refusal, it states the duration, the size per file and in total, and the free space in
// decimal GB or TB.
TEST (ZephRenderLimits, RoomIsCheckedForEveryFileAgainstTheFreeSpace)
{
    RenderExtent extent;
    extent.seconds = 279631.0;
    // Exactly 429.5 GB in decimal units; 279631 s is 77:40:31.
    extent.fileBytes = 429'500'000'000;

    struct Case
    {
        int numFiles;
        juce::int64 bytesFree;
        std::vector<const char*> fragments; ///< empty: it fits
    };

    // Exactly enough space passes. One byte short fails, although both amounts show as 429.5 GB.
    // Seven files need 3006.5 GB, which is exactly the free space in the fourth row.
    const Case cases[] = {
        { 1, 429'500'000'000, {} },
        { 1, 429'499'999'999, { "cannot write out.wav:", "up to 77:40:31 of audio", "a file of up to 429.5 GB", "only 429.5 GB is free in /mnt/x" } },
        { 1, 80'123'456'789, { "only 80.1 GB is free" } },
        { 7, 3'006'500'000'000, {} },
        { 7, 1'000'000'000'000, { "7 files of up to 429.5 GB each, 3.0 TB in all", "only 1.0 TB is free" } },
        { 1, 0, { "only 0 bytes is free" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numFiles) + " files, " + juce::String (c.bytesFree) + " bytes free");
        const auto result = checkRoom ("out.wav", c.numFiles, extent, c.bytesFree, "/mnt/x");
        ASSERT_EQ (result.wasOk(), c.fragments.empty()) << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n"));
        for (const auto* fragment : c.fragments)
            EXPECT_TRUE (result.getErrorMessage().contains (fragment)) << result.getErrorMessage();
    }
}

// OutputTarget::folderOfTemporaryFile gives the folder for the temporary file: beside the target,
// beside a symlink's target, or in a folder not yet made. Standard output, a named pipe and a
// directory give none.
TEST (ZephRenderLimits, SpaceIsMeasuredWhereTheTemporaryFileWillBe)
{
    ScratchFolder scratch;
    const auto folder = scratch.folder.getFullPathName();
    ASSERT_TRUE (scratch.folder.getChildFile ("takes").createDirectory().wasOk());
    // A relative link to a file that does not exist yet, resolved from the link's own folder to
    // takes/old.wav.
    ASSERT_EQ (::symlink ("takes/old.wav", (folder + "/latest.wav").toRawUTF8()), 0);
    // A named pipe in the folder, one of the targets that gets no temporary-file folder.
    ASSERT_EQ (::mkfifo ((folder + "/pipe").toRawUTF8(), 0644), 0);

    const std::pair<juce::String, std::optional<juce::String>> cases[] = {
        { folder + "/new.wav", folder },
        { folder + "/latest.wav", folder + "/takes" }, // a link's target is replaced, in the target's folder
        { folder + "/not/yet/made.wav", folder + "/not/yet" },
        { "-", std::nullopt },
        { folder + "/pipe", std::nullopt },
        { folder + "/takes", std::nullopt },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (OutputTarget::folderOfTemporaryFile (path), expected) << path;

    // A folder still to be made is on its nearest existing parent's file system.
    const auto later = freeSpaceFor (folder + "/not/yet");
    const auto now = freeSpaceFor (folder);
    ASSERT_TRUE (later.has_value() && now.has_value());
    EXPECT_EQ (later->folder, folder);
    EXPECT_EQ (later->fileSystem, now->fileSystem);
    // The scratch folder's file system must report some free space.
    EXPECT_GT (now->bytes, 0);
}
