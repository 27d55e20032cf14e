// The built zeph-render driven as a user drives it: real processes, real
// paths, real signals.

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void readAll (int descriptor, juce::MemoryOutputStream& destination)
{
    char buffer[65536];
    for (ssize_t n; (n = ::read (descriptor, buffer, sizeof (buffer))) > 0;)
        destination.write (buffer, (size_t) n);
}

struct Outcome
{
    int status = -1; ///< the exit status, or 128 + the signal that ended the process
    juce::MemoryBlock out;
    juce::String err;
};

constexpr rlim_t maxOutputBytes = 1ull << 30;

/** Which of the child's outputs is a pseudo-terminal, as in an interactive shell. */
enum class Terminal
{
    none,
    standardError,
    standardOutput,
};

/** Runs zeph-render in folder with args. whileRunning, if given, is called
    with the child's process ID once it has started. What the child writes to
    a terminal is returned as what it wrote to that stream. */
Outcome runRender (const juce::File& folder, const juce::StringArray& args,
                   const std::function<void (pid_t)>& whileRunning = {},
                   Terminal onTerminal = Terminal::none)
{
    const bool stderrOnTerminal = onTerminal == Terminal::standardError;
    const bool stdoutOnTerminal = onTerminal == Terminal::standardOutput;
    // The child's output is caught in a folder of this call's own, apart from
    // the folder it runs in (whose listing tests check).
    const ScratchFolder capture;
    const auto outPath = (capture / "out").getFullPathName();
    const auto errPath = (capture / "err").getFullPathName();

    // Everything the child needs is made before fork(): after it, only exec-safe calls.
    std::vector<std::string> strings { ZEPH_RENDER_PATH };
    for (const auto& arg : args)
        strings.push_back (arg.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    const std::string directory = folder.getFullPathName().toStdString();

    int terminal = -1, terminalSide = -1;
    if (onTerminal != Terminal::none && ::openpty (&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0)
        return {};

    const pid_t child = ::fork();
    if (child == 0)
    {
        // No render here comes near this; a renderer that wrongly set out on
        // hours of audio is stopped rather than left to fill the disk.
        const rlimit largestFile { maxOutputBytes, maxOutputBytes };
        ::setrlimit (RLIMIT_FSIZE, &largestFile);
        const int out = stdoutOnTerminal ? terminalSide : ::open (outPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = stderrOnTerminal ? terminalSide : ::open (errPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir (directory.c_str()) != 0 || ::dup2 (out, 1) < 0 || ::dup2 (err, 2) < 0)
            ::_exit (99);
        ::execv (argv[0], argv.data());
        ::_exit (98);
    }

    Outcome outcome;
    if (child < 0)
        return outcome;

    if (whileRunning)
        whileRunning (child);

    // A terminal holds only a few kilobytes: it is read while the child runs,
    // so that a child writing more than that finishes rather than waits on
    // it. Our own end of it stays open, so reading without blocking stops
    // where the child's output does.
    juce::MemoryOutputStream shown;
    if (onTerminal != Terminal::none)
        ::fcntl (terminal, F_SETFL, O_NONBLOCK);

    int status = 0;
    for (;;)
    {
        if (onTerminal != Terminal::none)
            readAll (terminal, shown);

        const pid_t ended = ::waitpid (child, &status, onTerminal != Terminal::none ? WNOHANG : 0);
        if (ended == child || (ended < 0 && errno != EINTR))
            break;

        if (ended == 0)
        {
            pollfd waiting { terminal, POLLIN, 0 };
            ::poll (&waiting, 1, 10);
        }
    }

    outcome.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    juce::File (outPath).loadFileAsData (outcome.out);
    outcome.err = juce::File (errPath).loadFileAsString();

    if (onTerminal != Terminal::none)
    {
        readAll (terminal, shown);
        if (stderrOnTerminal)
            outcome.err = shown.toString();
        else
            outcome.out = shown.getMemoryBlock();
        ::close (terminal);
        ::close (terminalSide);
    }
    return outcome;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

std::unique_ptr<juce::AudioFormatReader> wavReader (const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

/** Kept short: the demo phrase at the lowest rate renders in a fraction of a second. */
const juce::StringArray quick { "--rate", "22050" };

juce::StringArray quickWith (std::initializer_list<const char*> more)
{
    auto args = quick;
    for (const auto* arg : more)
        args.add (juce::String::fromUTF8 (arg));
    return args;
}

/** Renders quickWith (more) to a regular file and returns its bytes. */
juce::MemoryBlock referenceRender (std::initializer_list<const char*> more)
{
    ScratchFolder scratch;
    auto args = quickWith (more);
    args.addArray ({ "-o", "reference.wav" });
    const auto outcome = runRender (scratch.folder, args);
    EXPECT_EQ (outcome.status, 0) << outcome.err;
    return bytesOf (scratch / "reference.wav");
}

/** A standard MIDI file of one track at 480 ticks per beat. */
void writeTrack (const juce::File& file, const juce::MidiMessageSequence& track)
{
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (480);
    midiFile.addTrack (track);
    juce::MemoryOutputStream stream;
    midiFile.writeTo (stream, 1);
    ASSERT_TRUE (file.replaceWithData (stream.getData(), stream.getDataSize()));
}

void writeMidiFile (const juce::File& file, std::optional<int> programAtStart, std::optional<std::pair<int, double>> programLater = {})
{
    // Two notes a second apart at 120 BPM, 480 ticks per beat (960 ticks a second).
    juce::MidiMessageSequence track;
    if (programAtStart.has_value())
        track.addEvent (juce::MidiMessage::programChange (5, *programAtStart), 0.0);
    if (programLater.has_value())
        track.addEvent (juce::MidiMessage::programChange (2, programLater->first), programLater->second * 960.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 960.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 67), 1440.0);
    track.updateMatchedPairs();
    writeTrack (file, track);
}

/** A file of one middle C held for the given number of minutes (120 BPM,
    480 ticks per beat: 960 ticks a second). */
void writeHeldNote (const juce::File& file, double minutes)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), minutes * 60.0 * 960.0);
    writeTrack (file, track);
}

/** Two notes, then a note-off after the largest delta time a file can hold
    (0x0fffffff ticks, written ff ff ff 7f): at 120 BPM and 480 ticks per beat
    the piece seems to last 268436415 / 960 s, that is 77:40:21.3. */
void writeHugeDelta (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 960.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 67), 960.0 + 0x0fffffff);
    writeTrack (file, track);
}

bool isA (const juce::File& file, mode_t type)
{
    struct stat info = {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}
} // namespace

TEST (ZephRenderCli, WritesIntoWhatIsNotAFileAndKeepsLinks)
{
    const auto reference = referenceRender ({});
    ASSERT_GT (reference.getSize(), 1000u);

    // FIFO: the bytes arrive through it and it stays a FIFO.
    {
        ScratchFolder scratch;
        const auto fifo = scratch / "pipe";
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

        // A writer of our own lets the reader open the FIFO at once and keeps
        // it from seeing the end before the render has written; once the
        // render is over it is closed, so the reader ends even if the render
        // never wrote into the FIFO.
        const int keepOpen = ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR);
        ASSERT_GE (keepOpen, 0);
        const int readEnd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY);
        ASSERT_GE (readEnd, 0);
        juce::MemoryOutputStream received;
        std::thread reader ([&]
                            { readAll (readEnd, received); });
        const auto outcome = runRender (scratch.folder, quickWith ({ "-o", "pipe" }));
        ::close (keepOpen);
        reader.join();
        ::close (readEnd);

        EXPECT_EQ (outcome.status, 0) << outcome.err;
        EXPECT_TRUE (received.getMemoryBlock() == reference);
        EXPECT_TRUE (isA (fifo, S_IFIFO));
        EXPECT_EQ (scratch.listing(), juce::StringArray { "pipe" });
    }

    // A link to a file: the target gets the new bytes, the link stays.
    {
        ScratchFolder scratch;
        ASSERT_TRUE ((scratch / "takes").createDirectory().wasOk());
        ASSERT_TRUE ((scratch / "takes/old.wav").replaceWithText ("an earlier render"));
        ASSERT_EQ (::symlink ("takes/old.wav", (scratch / "latest.wav").getFullPathName().toRawUTF8()), 0);

        const auto outcome = runRender (scratch.folder, quickWith ({ "-o", "latest.wav" }));
        EXPECT_EQ (outcome.status, 0) << outcome.err;
        EXPECT_TRUE (isA (scratch / "latest.wav", S_IFLNK));
        EXPECT_EQ ((scratch / "latest.wav").getLinkedTarget(), scratch / "takes/old.wav");
        EXPECT_TRUE (bytesOf (scratch / "takes/old.wav") == reference);
        EXPECT_EQ ((scratch / "takes").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        // A dangling link names the file to create.
        ASSERT_EQ (::symlink ("takes/new.wav", (scratch / "next.wav").getFullPathName().toRawUTF8()), 0);
        EXPECT_EQ (runRender (scratch.folder, quickWith ({ "-o", "next.wav" })).status, 0);
        EXPECT_TRUE (isA (scratch / "next.wav", S_IFLNK));
        EXPECT_TRUE (bytesOf (scratch / "takes/new.wav") == reference);
    }

    // Standard output: the WAV on stdout, the summary moved to stderr.
    {
        ScratchFolder scratch;
        const auto outcome = runRender (scratch.folder, quickWith ({ "-o", "-" }));
        EXPECT_EQ (outcome.status, 0) << outcome.err;
        EXPECT_TRUE (outcome.out == reference);
        EXPECT_TRUE (outcome.err.contains ("(standard output)")) << outcome.err;
        EXPECT_TRUE (scratch.listing().isEmpty());
    }

    // A listening socket gets the bytes through a connection.
    {
        ScratchFolder scratch;
        const auto socketPath = (scratch / "sock").getFullPathName();
        const int listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT (socketPath.getNumBytesAsUTF8(), sizeof (address.sun_path));
        std::strcpy (address.sun_path, socketPath.toRawUTF8());
        ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ASSERT_EQ (::listen (listener, 1), 0);

        juce::MemoryOutputStream received;
        std::thread reader ([&]
                            {
                                const int connection = ::accept (listener, nullptr, nullptr);
                                if (connection >= 0)
                                {
                                    readAll (connection, received);
                                    ::close (connection);
                                } });
        const auto outcome = runRender (scratch.folder, quickWith ({ "-o", "sock" }));
        ::shutdown (listener, SHUT_RDWR); // wakes an accept() still waiting if the render never connected
        reader.join();
        ::close (listener);

        EXPECT_EQ (outcome.status, 0) << outcome.err;
        EXPECT_TRUE (received.getMemoryBlock() == reference);
        EXPECT_TRUE (isA (scratch / "sock", S_IFSOCK));
    }
}

TEST (ZephRenderCli, DeviceNodesAreWrittenIntoNeverReplaced)
{
    // Device nodes of our own in a scratch folder stand for /dev/null and
    // /dev/full; only a root run may make them.
    ScratchFolder scratch;
    const auto null = scratch / "null";
    const auto full = scratch / "full";
    if (::mknod (null.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0
        || ::mknod (full.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 7)) != 0)
        GTEST_SKIP() << "device nodes cannot be made here";

    const auto intoNull = runRender (scratch.folder, quickWith ({ "-o", "null" }));
    EXPECT_EQ (intoNull.status, 0) << intoNull.err;

    const auto intoFull = runRender (scratch.folder, quickWith ({ "-o", "full" }));
    EXPECT_EQ (intoFull.status, 1);
    EXPECT_TRUE (intoFull.err.contains ("No space left on device")) << intoFull.err;

    EXPECT_TRUE (isA (null, S_IFCHR));
    EXPECT_TRUE (isA (full, S_IFCHR));
    EXPECT_EQ (scratch.listing(), (juce::StringArray { "full", "null" }));
}

TEST (ZephRenderCli, NonAsciiPathsAreUsedAsTyped)
{
    ScratchFolder scratch;
    writeMidiFile (scratch / "ünï song.mid", {});

    const auto outcome = runRender (scratch.folder, quickWith ({ "--midi", "ünï song.mid", "-o", "my song ünïcødé 🎹.wav" }));
    EXPECT_EQ (outcome.status, 0) << outcome.err;
    EXPECT_EQ (scratch.listing(), (juce::StringArray { juce::String::fromUTF8 ("my song ünïcødé 🎹.wav"), juce::String::fromUTF8 ("ünï song.mid") }));
    EXPECT_NE (wavReader (bytesOf (scratch / "my song ünïcødé 🎹.wav")), nullptr);
}

TEST (ZephRenderCli, SignalMidRenderLeavesTheFolderAsItWas)
{
    // A 40-minute piece at the lowest rate takes far longer than the wait below.
    ScratchFolder scratch;
    writeHeldNote (scratch / "long.mid", 40);

    ASSERT_TRUE ((scratch / "out.wav").replaceWithText ("an earlier render"));
    const auto before = scratch.listing();

    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
    {
        SCOPED_TRACE (signal);
        bool sawTemporaryFile = false;
        auto signalled = std::chrono::steady_clock::now();

        const auto outcome = runRender (scratch.folder, quickWith ({ "--midi", "long.mid", "-o", "out.wav" }), [&] (pid_t child)
                                        {
                                            // Wait until audio is flowing into the temporary file, then stop it.
                                            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
                                            while (! sawTemporaryFile && std::chrono::steady_clock::now() < deadline)
                                            {
                                                for (const auto& entry : scratch.folder.findChildFiles (juce::File::findFiles, false))
                                                    sawTemporaryFile = sawTemporaryFile || (entry.isHidden() && entry.getSize() > 1000000);
                                                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                                            }
                                            signalled = std::chrono::steady_clock::now();
                                            ::kill (child, signal); });

        EXPECT_TRUE (sawTemporaryFile);
        // Rendering the whole piece takes several seconds; a render that heeds the signal stops at once.
        EXPECT_LT (std::chrono::steady_clock::now() - signalled, std::chrono::seconds (3));
        EXPECT_EQ (outcome.status, 128 + signal) << outcome.err;
        EXPECT_TRUE (outcome.err.contains ("interrupted")) << outcome.err;
        EXPECT_EQ (scratch.listing(), before);
        EXPECT_EQ ((scratch / "out.wav").loadFileAsString(), "an earlier render");
    }
}

TEST (ZephRenderCli, ProgramsByNameNumberAndMidiProgramChangeSoundTheSame)
{
    ScratchFolder scratch;
    writeMidiFile (scratch / "plain.mid", {});
    writeMidiFile (scratch / "wobble.mid", 3);

    const auto render = [&] (const juce::StringArray& args)
    {
        auto all = quick;
        all.addArray (args);
        all.addArray ({ "-o", "x.wav" });
        const auto outcome = runRender (scratch.folder, all);
        EXPECT_EQ (outcome.status, 0) << all.joinIntoString (" ") << ": " << outcome.err;
        return bytesOf (scratch / "x.wav");
    };

    const auto byNumber = render ({ "--midi", "plain.mid", "--program", "3" });
    EXPECT_TRUE (render ({ "--midi", "plain.mid", "--program", "wobble" }) == byNumber);
    EXPECT_TRUE (render ({ "--midi", "plain.mid", "--program", "WOBBLE" }) == byNumber);
    EXPECT_TRUE (render ({ "--midi", "wobble.mid" }) == byNumber);
    EXPECT_FALSE (render ({ "--midi", "plain.mid" }) == byNumber) << "the program must change the sound";

    // A change one second in: the first note as program 0 played it, the
    // second as program 3 plays it.
    writeMidiFile (scratch / "switch.mid", {}, std::pair { 3, 1.0 });
    const auto switched = wavReader (render ({ "--midi", "switch.mid" }));
    const auto plain = wavReader (render ({ "--midi", "plain.mid" }));
    ASSERT_TRUE (switched != nullptr && plain != nullptr);

    const auto read = [] (juce::AudioFormatReader& reader, int start, int length)
    {
        juce::AudioBuffer<float> audio (2, length);
        reader.read (&audio, 0, length, start, true, true);
        return audio;
    };
    const auto sameAudio = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return false;
        return true;
    };

    constexpr int changeSample = 22050;
    EXPECT_TRUE (sameAudio (read (*switched, 0, changeSample), read (*plain, 0, changeSample)));
    EXPECT_FALSE (sameAudio (read (*switched, changeSample, 11025), read (*plain, changeSample, 11025)));
}

TEST (ZephRenderCli, SettingsInAnyUnitSpellingSoundTheSame)
{
    const std::vector<std::vector<const char*>> groups = {
        { "cutoff=2.5kHz", "cutoff=2.5 kHz", "cutoff=2500", "cutoff=2.5k", "cutoff=2500Hz" },
        { "release=350ms", "release=0.35s", "release=350", "release=350 MS" },
        { "volume=-6dB", "volume=-6", "volume=-6.0 db" },
        { "morph=60%", "morph=60", "morph=60 %" },
    };

    const auto plain = referenceRender ({});

    for (const auto& group : groups)
    {
        SCOPED_TRACE (group.front());
        const auto first = referenceRender ({ "--set", group.front() });
        for (size_t i = 1; i < group.size(); ++i)
            EXPECT_TRUE (referenceRender ({ "--set", group[i] }) == first) << group[i];

        // The defaults of release and morph are 350 ms and 60 %.
        const bool isDefault = juce::String (group.front()).startsWith ("release") || juce::String (group.front()).startsWith ("morph");
        EXPECT_EQ (first == plain, isDefault);
    }
}

TEST (ZephRenderCli, BadInputIsOneLineAndWritesNothing)
{
    ScratchFolder scratch;
    ASSERT_TRUE ((scratch / "broken.state").replaceWithText ("not a state at all"));
    const auto before = scratch.listing();

    struct Case
    {
        std::vector<const char*> args;
        int status;
        std::vector<const char*> fragments;
    };

    const Case cases[] = {
        { { "--set", "cutoff=abc" }, 2, { "cutoff=abc", "Cutoff", "20 Hz to 20.00 kHz", "for example --set cutoff=10.00kHz" } },
        { { "--set", "cutoff=30kHz" }, 2, { "outside its range", "20 Hz to 20.00 kHz" } },
        { { "--set", "volume=7dB" }, 2, { "Volume", "-60.0 dB to 6.0 dB", "volume=-9.0dB" } },
        { { "--set", "release=2.5 kHz" }, 2, { "Release", "1 ms to 8.00 s", "release=350ms" } },
        { { "--set", "morph=60", "--set", "fizz=1" }, 2, { "no parameter 'fizz'", "cutoff", "--list-params" } },
        { { "--set", "morph" }, 2, { "expects ID=VALUE" } },
        { { "--state", "broken.state" }, 1, { "broken.state", "damaged" } },
        { { "--state", "missing.state" }, 1, { "missing.state", "no such file" } },
        { { "-o", "x.flac" }, 2, { ".flac", "only WAV" } },
        { { "-o", "x.mp3" }, 2, { ".mp3", "only WAV" } },
        { { "--program", "kazoo" }, 2, { "'kazoo'", "--list-programs" } },
    };

    for (const auto& c : cases)
    {
        auto args = quick;
        for (const auto* arg : c.args)
            args.add (arg);
        if (! args.contains ("-o"))
            args.addArray ({ "-o", "out.wav", "--save-state", "out.state" });
        SCOPED_TRACE (args.joinIntoString (" "));

        const auto outcome = runRender (scratch.folder, args);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_TRUE (outcome.err.startsWith ("zeph-render: ")) << outcome.err;
        EXPECT_EQ (outcome.err.trimEnd().indexOfChar ('\n'), -1) << outcome.err;
        for (const auto* fragment : c.fragments)
            EXPECT_TRUE (outcome.err.contains (fragment)) << outcome.err;
        EXPECT_EQ (scratch.listing(), before);
    }
}

TEST (ZephRenderCli, SavedStateRendersTheSameBytes)
{
    ScratchFolder scratch;
    const auto first = runRender (scratch.folder, quickWith ({ "--program", "2", "--set", "cutoff=1.2kHz", "--set", "release=1.5s",
                                                               "--save-state", "mine.state", "-o", "first.wav" }));
    ASSERT_EQ (first.status, 0) << first.err;

    const auto again = runRender (scratch.folder, quickWith ({ "--state", "mine.state", "-o", "again.wav" }));
    ASSERT_EQ (again.status, 0) << again.err;
    EXPECT_TRUE (bytesOf (scratch / "again.wav") == bytesOf (scratch / "first.wav"));
    EXPECT_FALSE (bytesOf (scratch / "again.wav") == referenceRender ({ "--program", "2" }));

    // Settings after a state apply over it.
    const auto over = runRender (scratch.folder, quickWith ({ "--state", "mine.state", "--set", "release=1.5s", "-o", "over.wav" }));
    ASSERT_EQ (over.status, 0) << over.err;
    EXPECT_TRUE (bytesOf (scratch / "over.wav") == bytesOf (scratch / "first.wav"));
}

TEST (ZephRenderCli, EachBitDepthWritesItsOwnHeader)
{
    struct Case
    {
        const char* bits;
        unsigned int bitsPerSample;
        bool isFloat;
    };

    const Case cases[] = { { "16", 16, false }, { "24", 24, false }, { "32f", 32, true } };
    const auto defaultBytes = referenceRender ({});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        const auto bytes = referenceRender ({ "--bits", c.bits });
        const auto reader = wavReader (bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, c.bitsPerSample);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 22050.0);

        // 24 bits is the default; the others are not the same file under another name.
        EXPECT_EQ (bytes == defaultBytes, juce::String (c.bits) == "24");
    }
}

TEST (ZephRenderCli, ProgressShowsOnATerminalOnly)
{
    // Five minutes of one held note: long enough for a redraw or two.
    ScratchFolder scratch;
    writeHeldNote (scratch / "ten.mid", 5);

    const auto args = quickWith ({ "--midi", "ten.mid", "-o", "ten.wav" });

    const auto onTerminal = runRender (scratch.folder, args, {}, Terminal::standardError);
    EXPECT_EQ (onTerminal.status, 0);
    EXPECT_TRUE (onTerminal.err.contains ("% ") && onTerminal.err.contains ("elapsed") && onTerminal.err.contains ("left"))
        << onTerminal.err;
    EXPECT_TRUE (onTerminal.err.endsWith ("\r\x1b[K")) << "the line is cleared at the end";
    EXPECT_TRUE (onTerminal.out.toString().startsWith ("ten.wav  ")) << "the summary stays on standard output";

    auto quietArgs = args;
    quietArgs.add ("--quiet");
    const auto quiet = runRender (scratch.folder, quietArgs, {}, Terminal::standardError);
    EXPECT_EQ (quiet.status, 0);
    EXPECT_TRUE (quiet.err.isEmpty()) << quiet.err;
    EXPECT_TRUE (quiet.out.isEmpty());

    const auto notTerminal = runRender (scratch.folder, args);
    EXPECT_EQ (notTerminal.status, 0);
    EXPECT_TRUE (notTerminal.err.isEmpty()) << notTerminal.err;
}

TEST (ZephRenderCli, ImplausiblyLongPieceIsRefusedBeforeAnythingIsWritten)
{
    ScratchFolder scratch;
    writeHugeDelta (scratch / "huge.mid");
    const auto before = scratch.listing();

    // Standard output and every --all-programs file are held to the limit too.
    const std::vector<std::vector<const char*>> cases = {
        { "-o", "out.wav" },
        { "--all-programs", "programs" },
        { "-o", "-" },
        { "--max-length", "77h", "-o", "out.wav" },
    };

    for (const auto& extra : cases)
    {
        auto args = quickWith ({ "--midi", "huge.mid" });
        for (const auto* arg : extra)
            args.add (arg);
        SCOPED_TRACE (args.joinIntoString (" "));

        const auto outcome = runRender (scratch.folder, args);
        EXPECT_EQ (outcome.status, 1);
        EXPECT_TRUE (outcome.err.startsWith ("zeph-render: huge.mid lasts 77:40:22, longer than the ")) << outcome.err;
        EXPECT_TRUE (outcome.err.trimEnd().endsWith ("limit; --max-length 78h allows it")) << outcome.err;
        EXPECT_EQ (outcome.err.trimEnd().indexOfChar ('\n'), -1) << outcome.err;
        EXPECT_EQ (outcome.out.getSize(), 0u);
        EXPECT_EQ (scratch.listing(), before);
    }
}

TEST (ZephRenderCli, MaxLengthLetsALongerPieceThrough)
{
    // Ten seconds of one note: refused under a 9-second limit, rendered
    // under a 10-second one (the tail after the last event does not count).
    ScratchFolder scratch;
    writeHeldNote (scratch / "ten.mid", 10.0 / 60.0);

    const auto refused = runRender (scratch.folder, quickWith ({ "--midi", "ten.mid", "--max-length", "9s", "-o", "ten.wav" }));
    EXPECT_EQ (refused.status, 1);
    EXPECT_TRUE (refused.err.contains ("ten.mid lasts 0:10, longer than the 9 second limit; --max-length 10s allows it")) << refused.err;
    EXPECT_FALSE ((scratch / "ten.wav").exists());

    const auto rendered = runRender (scratch.folder, quickWith ({ "--midi", "ten.mid", "--max-length", "10s", "-o", "ten.wav" }));
    EXPECT_EQ (rendered.status, 0) << rendered.err;
    const auto reader = wavReader (bytesOf (scratch / "ten.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_GE (reader->lengthInSamples, 10 * 22050);
}

TEST (ZephRenderCli, RenderTheDiskCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    // Let through by --max-length, the huge-delta piece at 192 kHz in 32-bit
    // float is some 430 GB a file. On a disk with that much free the render
    // would go ahead and take hours, so the test stands aside there.
    ScratchFolder scratch;
    writeHugeDelta (scratch / "huge.mid");
    const auto before = scratch.listing();

    struct statvfs space = {};
    ASSERT_EQ (::statvfs (scratch.folder.getFullPathName().toRawUTF8(), &space), 0);
    if ((double) space.f_bavail * (double) space.f_frsize > 400.0e9)
        GTEST_SKIP() << "this disk could hold the render";

    const std::pair<std::vector<const char*>, std::vector<const char*>> cases[] = {
        { { "-o", "out.wav" }, { "cannot write out.wav: up to 77:40:31 of audio makes a file of up to 429.5 GB, but only " } },
        { { "--all-programs", "programs" }, { "cannot write 7 files into programs: ", "each, 3.0 TB in all, but only " } },
    };

    for (const auto& [extra, fragments] : cases)
    {
        auto args = juce::StringArray { "--midi", "huge.mid", "--max-length", "78h", "--rate", "192000", "--bits", "32f" };
        for (const auto* arg : extra)
            args.add (arg);
        SCOPED_TRACE (args.joinIntoString (" "));

        const auto outcome = runRender (scratch.folder, args);
        EXPECT_EQ (outcome.status, 1);
        EXPECT_EQ (outcome.err.trimEnd().indexOfChar ('\n'), -1) << outcome.err;
        EXPECT_TRUE (outcome.err.contains (" is free in ")) << outcome.err;
        for (const auto* fragment : fragments)
            EXPECT_TRUE (outcome.err.contains (fragment)) << outcome.err;
        EXPECT_EQ (scratch.listing(), before);
    }
}

TEST (ZephRenderCli, NoOutputChangesWhenAnyOutputCannotBeWritten)
{
    ScratchFolder scratch;
    ASSERT_TRUE ((scratch / "out.wav").replaceWithText ("an earlier render"));
    ASSERT_TRUE ((scratch / "mine.state").replaceWithText ("an earlier state"));
    ASSERT_TRUE ((scratch / "taken").createDirectory().wasOk());
    ASSERT_TRUE ((scratch / "programs/03-wobble.wav").createDirectory().wasOk());
    ASSERT_EQ (::symlink ("taken", (scratch / "alias").getFullPathName().toRawUTF8()), 0);
    const auto before = scratch.listing();

    const std::pair<std::vector<const char*>, const char*> cases[] = {
        { { "-o", "out.wav", "--save-state", "missing/mine.state" }, "the folder " },
        { { "-o", "out.wav", "--save-state", "taken" }, "it is a directory" },
        { { "-o", "out.wav", "--save-state", "out.wav" }, "name the same file" },
        // A new file, reached once through a link to its folder.
        { { "-o", "alias/new.wav", "--save-state", "taken/new.wav" }, "name the same file" },
        { { "-o", "missing/out.wav", "--save-state", "mine.state" }, "the folder " },
        { { "-o", "taken", "--save-state", "mine.state" }, "it is a directory" },
        // Without the check up front, programs 0 to 2 were written before this failed.
        { { "--all-programs", "programs" }, "03-wobble.wav: it is a directory" },
    };

    for (const auto& [extra, fragment] : cases)
    {
        auto args = quick;
        for (const auto* arg : extra)
            args.add (arg);
        SCOPED_TRACE (args.joinIntoString (" "));

        const auto outcome = runRender (scratch.folder, args);
        EXPECT_NE (outcome.status, 0);
        EXPECT_TRUE (outcome.err.contains (fragment)) << outcome.err;
        EXPECT_EQ (outcome.err.trimEnd().indexOfChar ('\n'), -1) << outcome.err;
        EXPECT_EQ (outcome.out.getSize(), 0u) << "refused before rendering, so no summary";
        EXPECT_EQ (scratch.listing(), before);
        EXPECT_EQ ((scratch / "out.wav").loadFileAsString(), "an earlier render");
        EXPECT_EQ ((scratch / "mine.state").loadFileAsString(), "an earlier state");
        EXPECT_EQ ((scratch / "programs").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    // With both outputs usable, both are replaced.
    const auto outcome = runRender (scratch.folder, quickWith ({ "-o", "out.wav", "--save-state", "mine.state" }));
    EXPECT_EQ (outcome.status, 0) << outcome.err;
    EXPECT_NE (wavReader (bytesOf (scratch / "out.wav")), nullptr);
    EXPECT_NE ((scratch / "mine.state").loadFileAsString(), "an earlier state");
    EXPECT_EQ (scratch.listing(), before);
}

TEST (ZephRenderCli, BinaryOutputIsRefusedOnATerminal)
{
    ScratchFolder scratch;

    const std::pair<std::vector<const char*>, const char*> cases[] = {
        { { "-o", "-" }, "standard output is a terminal; pipe it (-o - | aplay) or name a file with -o" },
        { { "-o", "/dev/stdout" }, "standard output is a terminal; pipe it (-o - | aplay) or name a file with -o" },
        { { "-o", "x.wav", "--save-state", "-" }, "standard output is a terminal; redirect the state (--save-state - > mine.state) or name a file with --save-state" },
    };

    for (const auto& [extra, message] : cases)
    {
        auto args = quick;
        for (const auto* arg : extra)
            args.add (arg);
        SCOPED_TRACE (args.joinIntoString (" "));

        const auto outcome = runRender (scratch.folder, args, {}, Terminal::standardOutput);
        EXPECT_EQ (outcome.status, 2);
        EXPECT_EQ (outcome.err.trimEnd(), juce::String ("zeph-render: ") + message) << outcome.err;
        EXPECT_EQ (outcome.out.getSize(), 0u) << "nothing reached the terminal";
        EXPECT_TRUE (scratch.listing().isEmpty());
    }

    // A file on standard output, rather than a terminal, still takes the WAV.
    const auto piped = runRender (scratch.folder, quickWith ({ "-o", "-" }));
    EXPECT_EQ (piped.status, 0) << piped.err;
    EXPECT_NE (wavReader (piped.out), nullptr);
}

namespace
{
/** Eight notes at velocity 127 from startSeconds, held for a second (120 BPM,
    480 ticks per beat: 960 ticks a second). */
void writeLoudChord (const juce::File& file, double startSeconds)
{
    juce::MidiMessageSequence track;
    for (const int note : { 48, 52, 55, 60, 64, 67, 71, 74 })
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), startSeconds * 960.0);
        track.addEvent (juce::MidiMessage::noteOff (1, note), (startSeconds + 1.0) * 960.0);
    }
    track.updateMatchedPairs();
    writeTrack (file, track);
}
} // namespace

TEST (ZephRenderCli, ClippedRenderSaysWhatAvoidsIt)
{
    ScratchFolder scratch;
    writeLoudChord (scratch / "late.mid", 0.5);
    writeLoudChord (scratch / "early.mid", 0.0);

    const auto summary = [&] (std::initializer_list<const char*> more)
    {
        auto args = quickWith ({ "--program", "square bite", "-o", "x.wav" });
        for (const auto* arg : more)
            args.add (arg);
        const auto outcome = runRender (scratch.folder, args);
        EXPECT_EQ (outcome.status, 0) << outcome.err;
        return outcome.out.toString();
    };

    // Past the opening the volume scales the output, and the volume suggested
    // brings the peaks under full scale.
    const auto late = summary ({ "--midi", "late.mid", "--set", "volume=6dB" });
    EXPECT_TRUE (late.contains (" clipped  rms ")) << late;
    const auto advice = late.fromFirstOccurrenceOf ("\n", false, false).trimEnd();
    EXPECT_TRUE (advice.startsWith ("  clipped: use --bits 32f to keep the peaks, or turn the volume down by ")) << late;
    EXPECT_FALSE (advice.contains ("first notes")) << late;
    const auto suggested = advice.fromFirstOccurrenceOf ("--set ", false, false).upToFirstOccurrenceOf (")", false, false);
    ASSERT_TRUE (suggested.startsWith ("volume=")) << late;
    const auto followed = summary ({ "--midi", "late.mid", "--set", "volume=6dB", "--set", suggested.toRawUTF8() });
    EXPECT_FALSE (followed.contains ("clipped")) << followed;

    // A chord at the very start plays before the volume takes hold, so no
    // volume tames it; the advice says so rather than naming one.
    const auto early = summary ({ "--midi", "early.mid" });
    EXPECT_TRUE (early.contains ("\n  clipped: use --bits 32f to keep the peaks, or start the first notes after 20 ms")) << early;
    EXPECT_FALSE (early.contains ("turn the volume down")) << early;
    EXPECT_TRUE (summary ({ "--midi", "early.mid", "--set", "volume=-24dB" }).contains ("clipped"));

    // At 0 dB or above the opening glides up to the volume, not down from
    // unity: waiting for it would only make the notes louder.
    const auto loudEarly = summary ({ "--midi", "early.mid", "--set", "volume=6dB" });
    EXPECT_FALSE (loudEarly.contains ("the volume takes hold only then")) << loudEarly;
    EXPECT_TRUE (loudEarly.contains ("turn the volume below 0 dB")) << loudEarly;
    EXPECT_FALSE (summary ({ "--midi", "late.mid" }).contains ("clipped"));

    // A float file keeps the peaks: nothing clipped, nothing to advise.
    const auto kept = summary ({ "--midi", "late.mid", "--set", "volume=6dB", "--bits", "32f" });
    EXPECT_FALSE (kept.contains ("clipped")) << kept;
    EXPECT_EQ (kept.trimEnd().indexOfChar ('\n'), -1) << kept;
}

TEST (ZephRenderCli, ProgramsTheInstrumentLacksGetOneWarning)
{
    ScratchFolder scratch;
    juce::MidiMessageSequence track;
    const std::pair<int, int> changes[] = { { 9, 0 }, { 2, 1 }, { 12, 1 }, { 100, 2 }, { 127, 2 } }; // program, beat
    for (const auto& [program, beat] : changes)
        track.addEvent (juce::MidiMessage::programChange (1, program), beat * 480.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 1440.0);
    track.updateMatchedPairs();
    writeTrack (scratch / "song.mid", track);

    const auto outcome = runRender (scratch.folder, quickWith ({ "--midi", "song.mid", "-o", "x.wav" }));
    EXPECT_EQ (outcome.status, 0) << outcome.err;
    EXPECT_EQ (outcome.err, "zeph-render: song.mid: ignored Program Change to 9 (and 3 more); the instrument has programs 0-6\n");
    EXPECT_TRUE ((scratch / "x.wav").existsAsFile());

    // --quiet keeps only errors, and this is not one.
    const auto quiet = runRender (scratch.folder, quickWith ({ "--midi", "song.mid", "-o", "x.wav", "--quiet" }));
    EXPECT_EQ (quiet.status, 0);
    EXPECT_TRUE (quiet.err.isEmpty()) << quiet.err;
}

TEST (ZephRenderCli, VersionNamesTheReleaseAndTheLicence)
{
    ScratchFolder scratch;
    for (const auto& args : { juce::StringArray { "--version" }, juce::StringArray { "--rate", "abc", "--version" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto outcome = runRender (scratch.folder, args);
        EXPECT_EQ (outcome.status, 0);
        EXPECT_EQ (outcome.out.toString(), "KOLT ZEPH zeph-render " JucePlugin_VersionString "\n"
                                           "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>\n");
        EXPECT_TRUE (outcome.err.isEmpty()) << outcome.err;
    }

    EXPECT_TRUE (runRender (scratch.folder, { "--help" }).out.toString().contains ("--version"));
    EXPECT_TRUE (scratch.listing().isEmpty());
}

TEST (ZephRenderCli, AStateIntoAStreamIsOpenedOnlyWhenItIsDue)
{
    // A reader that takes the audio from one FIFO and then the state from
    // another, as a script would: the state's FIFO must not be opened (which
    // waits for its reader) before the audio has gone.
    ScratchFolder scratch;
    const auto wavPipe = scratch / "audio", statePipe = scratch / "state";
    ASSERT_EQ (::mkfifo (wavPipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (statePipe.getFullPathName().toRawUTF8(), 0644), 0);

    juce::MemoryOutputStream audio, state;
    std::atomic<bool> readerDone { false };
    std::thread reader ([&]
                        {
                            for (auto [pipe, into] : { std::pair { &wavPipe, &audio }, std::pair { &statePipe, &state } })
                            {
                                const int fd = ::open (pipe->getFullPathName().toRawUTF8(), O_RDONLY);
                                if (fd < 0)
                                    break;
                                readAll (fd, *into);
                                ::close (fd);
                            }
                            readerDone = true; });

    // A renderer stuck waiting on the state's FIFO is ended after 30 s, so
    // that the test fails rather than hangs.
    std::atomic<bool> renderEnded { false };
    std::thread watchdog;
    const auto outcome = runRender (scratch.folder, quickWith ({ "-o", "audio", "--save-state", "state" }), [&] (pid_t child)
                                    { watchdog = std::thread ([&renderEnded, child]
                                                              {
                                                                  for (int i = 0; i < 300 && ! renderEnded; ++i)
                                                                      std::this_thread::sleep_for (std::chrono::milliseconds (100));
                                                                  if (! renderEnded)
                                                                      ::kill (child, SIGKILL); }); });
    renderEnded = true;
    if (watchdog.joinable())
        watchdog.join();

    // Whatever the renderer did, the reader is let go: a writer that comes and
    // goes ends each read, or each wait to open.
    while (! readerDone)
    {
        for (const auto* pipe : { &wavPipe, &statePipe })
            if (const int fd = ::open (pipe->getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    reader.join();

    EXPECT_EQ (outcome.status, 0) << outcome.err;
    EXPECT_TRUE (audio.getMemoryBlock() == referenceRender ({}));
    EXPECT_GT (state.getDataSize(), 0u);
}

TEST (ZephRenderCli, StateAndAudioBothOnStandardOutputAreRefused)
{
    ScratchFolder scratch;
    for (const auto& pair : { juce::StringArray { "-o", "-", "--save-state", "/dev/stdout" },
                              juce::StringArray { "-o", "/dev/stdout", "--save-state", "-" } })
    {
        auto args = quick;
        args.addArray (pair);
        const auto outcome = runRender (scratch.folder, args);
        EXPECT_EQ (outcome.status, 2) << pair.joinIntoString (" ");
        EXPECT_TRUE (outcome.err.contains ("standard output")) << outcome.err;
        EXPECT_EQ (outcome.out.getSize(), 0u);
    }
}
