#include "CommandLine.h"
#include "DemoPhrase.h"
#include "InstrumentSetup.h"
#include "Interruption.h"
#include "MidiFileLoader.h"
#include "OfflineRenderer.h"
#include "OutputTarget.h"
#include "ProgressLine.h"
#include "RenderLimits.h"
#include "WavFileWriter.h"

#include "OutputStage.h"
#include "Params.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace ZephRender;

constexpr int exitRenderFailed = 1;
constexpr int exitBadArguments = 2;
constexpr float minVolumeDb = -60.0f; // the volume parameter's floor

/** One output and the program it is played with. */
struct Job
{
    std::optional<int> program;
    juce::String target; ///< a full path, or "-" for standard output
};

int reportError (const juce::String& message, int exitCode)
{
    std::cerr << "zeph-render: " << message.replaceCharacters ("\r\n", "  ") << std::endl;
    return exitCode;
}

void warn (const juce::String& message)
{
    reportError (message, 0);
}

juce::String describeLevel (float gain)
{
    const auto decibels = gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 2) : juce::String ("-inf");
    return juce::String (gain, 4) + " (" + decibels + " dBFS)";
}

/** True when path leads to whatever standard output is (the path "-", /dev/stdout, or the file it is redirected to). */
bool isStandardOutput (const juce::String& path)
{
    struct stat target = {}, standardOutput = {};
    return path == "-"
           || (::stat (path.toRawUTF8(), &target) == 0 && ::fstat (STDOUT_FILENO, &standardOutput) == 0
               && target.st_dev == standardOutput.st_dev && target.st_ino == standardOutput.st_ino);
}

juce::String shownPath (const juce::String& path)
{
    if (path == "-")
        return "(standard output)";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File file (path);
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

/** The loudest samples of a render, apart for its opening: a fresh
    instrument's output stage starts at unity gain and only reaches the set
    volume after its ramp, so what plays then is not scaled by the volume as
    the rest is (measured: an eight-note chord at 0:00 in "Square Bite" peaks
    over full scale at 3 ms at -9 dB and still at -24 dB). */
struct PeakSplit
{
    juce::int64 openingSamples = 0;
    float opening = 0.0f; ///< within the first openingSamples frames
    float later = 0.0f;   ///< after them, where the volume holds

    void add (const juce::AudioBuffer<float>& block, int numSamples, juce::int64 position)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* samples = block.getReadPointer (channel);
            for (int i = 0; i < numSamples; ++i)
            {
                auto& peak = position + i < openingSamples ? opening : later;
                peak = std::max (peak, std::abs (samples[i]));
            }
        }
    }
};

/** The second line of a summary whose integer file clipped: how to keep the
    peaks, and what else would avoid them; empty when nothing clipped. After
    the opening the volume scales the output exactly (no program sets it), so
    the overshoot there is what the volume has to come down by. */
juce::String clippingAdvice (const PeakSplit& peaks, SampleFormat format, std::optional<float> volumeDb)
{
    if (format == SampleFormat::float32 || ! (peaks.opening > 1.0f || peaks.later > 1.0f))
        return {};

    juce::StringArray remedies;
    const auto openingMs = juce::String (juce::roundToInt (OutputStage::smoothingSeconds * 1000.0));
    // The opening glides from unity gain to the volume: below 0 dB it is the
    // loudest stretch, at 0 dB or above the volume itself is what is too loud.
    if (peaks.opening > 1.0f)
        remedies.add (volumeDb.has_value() && *volumeDb < 0.0f
                          ? "start the first notes after " + openingMs + " ms (the volume takes hold only then)"
                          : "turn the volume below 0 dB and start the first notes after " + openingMs + " ms");

    if (peaks.later > 1.0f)
    {
        // A tenth of a decibel more than the overshoot, rounded up to tenths:
        // full scale itself is one step past the largest integer sample.
        const auto cut = std::ceil ((juce::Decibels::gainToDecibels (peaks.later) + 0.05f) * 10.0f) / 10.0f;
        // A cut the volume's range cannot make is no remedy.
        if (! volumeDb.has_value())
            remedies.add ("turn the volume down by " + juce::String (cut, 1) + " dB");
        else if (*volumeDb - cut >= minVolumeDb)
            remedies.add ("turn the volume down by " + juce::String (cut, 1) + " dB (--set volume="
                          + juce::String (std::floor ((*volumeDb - cut) * 10.0f) / 10.0f, 1) + "dB)");
    }

    if (remedies.isEmpty())
        return "clipped: use --bits 32f to keep the peaks";

    return "clipped: use --bits 32f to keep the peaks, or " + remedies.joinIntoString (" and ");
}

juce::String summaryLine (const juce::String& path, const RenderStats& stats, const PeakSplit& peaks, SampleFormat format, std::optional<float> volumeDb)
{
    // An integer file clips what the instrument put out above full scale.
    const auto advice = clippingAdvice (peaks, format, volumeDb);
    return shownPath (path) + "  " + juce::String (stats.seconds, 2) + " s"
           + "  peak " + describeLevel (stats.peak) + (advice.isNotEmpty() ? " clipped" : "")
           + "  rms " + describeLevel (stats.rms)
           + (advice.isNotEmpty() ? "\n  " + advice : juce::String());
}

/** The volume the render plays at, in decibels: the one parameter that
    scales the finished output, which no factory program changes. */
std::optional<float> volumeOf (juce::AudioProcessor& processor)
{
    if (auto* volume = findParameter (processor, Params::ID::volume))
        return volume->convertFrom0to1 (volume->getValue());
    return std::nullopt;
}

/** Renders one file. The output is opened first, so that an unwritable path
    fails before any time is spent rendering. Once the audio is complete and
    reads back whole, placeFirst (if given) puts any other output of the run
    in place; the file follows only if that succeeded. */
juce::Result renderJob (const Job& job,
                        const juce::MidiMessageSequence& sequence,
                        const Options& options,
                        const juce::MemoryBlock& state,
                        const std::function<juce::Result()>& placeFirst = {})
{
    WavFileWriter wav;
    const auto sampleRate = (double) options.sampleRateHz;

    if (const auto opened = wav.open (job.target, sampleRate, options.sampleFormat); opened.failed())
        return opened;

    // A fresh instrument per file, so that every file sounds the same however it was asked for.
    ZephProcessor processor;
    if (const auto setUp = applySetup (processor, state, job.program, options.settings); setUp.failed())
        return setUp;

    const auto performanceSamples = (juce::int64) (sequence.getEndTime() * sampleRate);
    ProgressLine progress (! options.quiet && ::isatty (STDERR_FILENO) == 1, shownPath (job.target), performanceSamples);
    juce::int64 samplesDone = 0;
    PeakSplit peaks { (juce::int64) std::ceil (OutputStage::smoothingSeconds * sampleRate) };

    const auto stats = renderTo (processor, sequence, sampleRate, options.blockSize,
                                 [&] (const juce::AudioBuffer<float>& block, int numSamples)
                                 {
                                     if (Interruption::pendingSignal() != 0 || ! wav.write (block, numSamples))
                                         return false;

                                     peaks.add (block, numSamples, samplesDone);
                                     samplesDone += numSamples;
                                     progress.update (samplesDone);
                                     return true;
                                 });
    progress.clear();

    // On any failure the writer's destructor removes the partial file.
    if (Interruption::pendingSignal() != 0)
        return juce::Result::fail ("interrupted");

    if (! stats.has_value())
        return juce::Result::fail ("cannot write " + job.target + ": writing failed (is the disk full?)");

    if (const auto finished = wav.finish(); finished.failed())
        return finished;

    if (placeFirst)
        if (const auto placed = placeFirst(); placed.failed())
            return placed;

    if (const auto committed = wav.commit(); committed.failed())
        return committed;

    if (! options.quiet)
    {
        // Standard output may be carrying the audio or the state itself.
        const bool outputTaken = isStandardOutput (job.target)
                                 || (options.saveStatePath.isNotEmpty() && isStandardOutput (options.saveStatePath));
        auto& summary = outputTaken ? std::cerr : std::cout;
        summary << summaryLine (job.target, *stats, peaks, options.sampleFormat, volumeOf (processor)) << std::endl;
    }

    return juce::Result::ok();
}

/** Refuses a render whose files the file systems they go to cannot hold at
    their longest. Outputs written into directly (standard output, devices,
    FIFOs) have no free space to measure and are not checked. */
juce::Result checkRoomFor (const std::vector<Job>& jobs, const RenderExtent& extent)
{
    struct Share
    {
        FreeSpace space;
        int numFiles = 0;
        juce::String firstTarget;
    };
    std::map<juce::uint64, Share> byFileSystem;

    for (const auto& job : jobs)
    {
        const auto folder = OutputTarget::folderOfTemporaryFile (job.target);
        const auto space = folder.has_value() ? freeSpaceFor (*folder) : std::nullopt;
        if (! space.has_value())
            continue;

        ++byFileSystem.try_emplace (space->fileSystem, Share { *space, 0, job.target }).first->second.numFiles;
    }

    for (const auto& [fileSystem, share] : byFileSystem)
    {
        const auto what = share.numFiles == 1 ? shownPath (share.firstTarget)
                                              : juce::String (share.numFiles) + " files into "
                                                    + shownPath (juce::File (share.firstTarget).getParentDirectory().getFullPathName());

        if (const auto room = checkRoom (what, share.numFiles, extent, share.space.bytes, shownPath (share.space.folder)); room.failed())
            return room;
    }

    return juce::Result::ok();
}

/** Writes state into target's temporary file (or, for a stream, its buffer);
    target.commit() then puts it in place. */
juce::Result stageState (OutputTarget& target, const juce::String& path, const juce::MemoryBlock& state)
{
    if (const auto opened = target.open (path); opened.failed())
        return opened;

    auto stream = target.createStream();
    const bool written = stream != nullptr && stream->write (state.getData(), state.getSize());

    if (stream != nullptr)
        stream->flush();

    const auto* file = dynamic_cast<juce::FileOutputStream*> (stream.get());
    const bool flushed = file == nullptr || file->getStatus().wasOk();
    stream.reset();

    if (! written || ! flushed)
    {
        target.abandon();
        return juce::Result::fail ("cannot write " + path + ": writing failed (is the disk full?)");
    }

    return juce::Result::ok();
}

/** Binary output is refused on a terminal: it fills the screen with noise and
    can leave the terminal in a strange state. Empty when nothing goes there. */
juce::String terminalProblem (const Options& options, const juce::String& wavTarget)
{
    if (::isatty (STDOUT_FILENO) != 1)
        return {};

    if (isStandardOutput (wavTarget))
        return "standard output is a terminal; pipe it (-o - | aplay) or name a file with -o";

    if (options.saveStatePath.isNotEmpty() && isStandardOutput (options.saveStatePath))
        return "standard output is a terminal; redirect the state (--save-state - > mine.state) or name a file with --save-state";

    return {};
}

/** Where a path's file is, or would be, with its folder's links followed. */
juce::String destinationOf (const juce::String& path)
{
    const juce::File file (path);
    char* folder = ::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), nullptr);
    if (folder == nullptr)
        return file.getFullPathName();

    const auto destination = juce::String::fromUTF8 (folder) + "/" + file.getFileName();
    ::free (folder);
    return destination;
}

bool sameFile (const juce::String& a, const juce::String& b)
{
    struct stat first = {}, second = {};
    return a == b
           || (::stat (a.toRawUTF8(), &first) == 0 && ::stat (b.toRawUTF8(), &second) == 0
               && first.st_dev == second.st_dev && first.st_ino == second.st_ino)
           || destinationOf (a) == destinationOf (b);
}

int run (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto resolve = [&cwd] (const juce::String& path)
    { return path == "-" ? path : cwd.getChildFile (path).getFullPathName(); };

    ZephProcessor instrument; // lists programs and parameters, and checks the settings
    juce::StringArray programNames;
    for (int index = 0; index < instrument.getNumPrograms(); ++index)
        programNames.add (instrument.getProgramName (index));

    const auto parsed = parseArguments (args, programNames);
    if (! parsed.options.has_value())
        return reportError (parsed.error, exitBadArguments);

    const auto& options = *parsed.options;
    if (options.showHelp)
    {
        std::cout << usageText (programNames.size());
        return 0;
    }

    if (options.showVersion)
    {
        std::cout << versionText();
        return 0;
    }

    if (options.listPrograms || options.listParams)
    {
        if (options.listPrograms)
            std::cout << describePrograms (instrument);
        if (options.listPrograms && options.listParams)
            std::cout << "\n";
        if (options.listParams)
            std::cout << describeParameters (instrument);
        return 0;
    }

    // Everything about the sound is checked before any file is touched.
    juce::MemoryBlock state;
    if (options.statePath.isNotEmpty())
        if (const auto loaded = loadStateFile (cwd.getChildFile (options.statePath), state); loaded.failed())
            return reportError (loaded.getErrorMessage(), exitRenderFailed);

    if (const auto setUp = applySetup (instrument, state, options.program, options.settings); setUp.failed())
        return reportError (setUp.getErrorMessage(), exitBadArguments);

    juce::MidiMessageSequence sequence;
    if (options.midiPath.isEmpty())
        sequence = makeDemoPhrase();
    else if (const auto loaded = loadMidiFile (cwd.getChildFile (options.midiPath), sequence); loaded.failed())
        return reportError (loaded.getErrorMessage(), exitRenderFailed);

    const auto pieceName = options.midiPath.isEmpty() ? juce::String ("the demo phrase") : options.midiPath;
    if (const auto length = checkPerformanceLength (pieceName, sequence.getEndTime(), options.maxLengthSeconds); length.failed())
        return reportError (length.getErrorMessage(), exitRenderFailed);

    std::vector<Job> jobs;
    std::optional<juce::File> folderToCreate; // made only once the render is known to fit

    if (options.allProgramsDir.isNotEmpty())
    {
        const auto folder = cwd.getChildFile (options.allProgramsDir);
        if (folder.existsAsFile())
            return reportError ("cannot write into " + folder.getFullPathName() + ": it is a file", exitRenderFailed);

        folderToCreate = folder;
        for (int index = 0; index < programNames.size(); ++index)
            jobs.push_back ({ index, folder.getChildFile (fileNameForProgram (index, programNames[index])).getFullPathName() });
    }
    else
    {
        const bool useDefault = options.outputPath.isEmpty();
        const auto target = resolve (useDefault ? juce::String (defaultOutputPath) : options.outputPath);

        // Only the default folder is made; a folder the user names must exist.
        if (useDefault)
            folderToCreate = juce::File (target).getParentDirectory();

        jobs.push_back ({ options.program, target });
    }

    if (const auto problem = terminalProblem (options, jobs.front().target); problem.isNotEmpty())
        return reportError (problem, exitBadArguments);

    const auto stateTarget = options.saveStatePath.isEmpty() ? juce::String() : resolve (options.saveStatePath);
    if (stateTarget.isNotEmpty() && stateTarget != "-" && sameFile (stateTarget, jobs.front().target))
        return reportError ("--save-state and -o name the same file, " + shownPath (stateTarget), exitBadArguments);
    if (stateTarget.isNotEmpty() && isStandardOutput (stateTarget) && isStandardOutput (jobs.front().target))
        return reportError ("--save-state and -o both lead to standard output; name a file for one of them", exitBadArguments);

    // Every output is checked before anything is rendered or made, so that a
    // run fails whole rather than after some of its files. A folder this run
    // is about to make has nothing in it to check.
    juce::StringArray outputs;
    for (const auto& job : jobs)
        outputs.add (job.target);
    if (stateTarget.isNotEmpty())
        outputs.add (stateTarget);

    for (const auto& output : outputs)
    {
        const bool inFolderToMake = folderToCreate.has_value() && ! folderToCreate->isDirectory()
                                    && juce::File (output).isAChildOf (*folderToCreate);
        if (! inFolderToMake)
            if (const auto usable = OutputTarget::check (output); usable.failed())
                return reportError (usable.getErrorMessage(), exitRenderFailed);
    }

    const auto extent = estimateExtent (sequence.getEndTime(), instrument.getTailLengthSeconds(),
                                        (double) options.sampleRateHz, options.sampleFormat);
    if (const auto room = checkRoomFor (jobs, extent); room.failed())
        return reportError (room.getErrorMessage(), exitRenderFailed);

    // A warning, not an error: the rest of the piece plays as written. It
    // comes once every output has passed its checks, so that a refused run
    // says one line. Like the summary, it is left out with --quiet, which
    // keeps only errors.
    if (const auto ignored = describeIgnoredProgramChanges (sequence, programNames.size()); ignored.isNotEmpty() && ! options.quiet)
        warn (pieceName + ": " + ignored);

    if (folderToCreate.has_value())
        if (const auto created = folderToCreate->createDirectory(); created.failed())
            return reportError ("cannot create " + folderToCreate->getFullPathName() + ": " + created.getErrorMessage(), exitRenderFailed);

    // Taken before rendering: a Program Change in the MIDI file moves the instrument on.
    // A state file is written out beside its target now, so that a state that
    // cannot be written stops the run before any audio is rendered. A state
    // going into a FIFO, a device or standard output is opened only when it
    // is due: opening a FIFO waits for its reader, who may be waiting for the
    // audio first.
    OutputTarget stateOutput;
    juce::MemoryBlock savedState;
    const bool stateIsStream = stateTarget.isNotEmpty() && ! OutputTarget::folderOfTemporaryFile (stateTarget).has_value();
    if (stateTarget.isNotEmpty())
    {
        instrument.getStateInformation (savedState);
        if (! stateIsStream)
            if (const auto staged = stageState (stateOutput, stateTarget, savedState); staged.failed())
                return reportError (staged.getErrorMessage(), exitRenderFailed);
    }

    // As far as two files can be all or nothing: with both written and the
    // audio read back whole, what is left is two renames. A state file goes
    // first; if it fails, the WAV is dropped and neither output has changed.
    // Only the WAV's own rename can then fail after the state is in place,
    // and that leaves the earlier WAV as it was: a WAV is never replaced
    // unless the state beside it was written. A state that goes into a
    // stream follows the audio instead, in the order a reader of both
    // streams takes them.
    const auto placeStateFile = [&stateOutput, &stateTarget, stateIsStream]
    { return stateTarget.isEmpty() || stateIsStream ? juce::Result::ok() : stateOutput.commit(); };

    for (const auto& job : jobs)
    {
        const auto rendered = renderJob (job, sequence, options, state, placeStateFile);

        if (const int signal = Interruption::pendingSignal(); signal != 0)
        {
            reportError ("interrupted; " + shownPath (job.target) + " was left as it was", exitRenderFailed);
            return Interruption::exitStatusFor (signal);
        }

        if (rendered.failed())
            return reportError (rendered.getErrorMessage(), exitRenderFailed);
    }

    if (stateIsStream)
    {
        if (const auto staged = stageState (stateOutput, stateTarget, savedState); staged.failed())
            return reportError (staged.getErrorMessage(), exitRenderFailed);
        if (const auto placed = stateOutput.commit(); placed.failed())
            return reportError (placed.getErrorMessage(), exitRenderFailed);
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    Interruption::install();

    // The parameter state runs timers, which need the message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Arguments arrive as UTF-8 bytes; the String(const char*) constructor
    // would take each byte for a character of its own.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const std::exception& e)
    {
        return reportError (e.what(), exitRenderFailed);
    }
}
