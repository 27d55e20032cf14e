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

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <exception>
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

juce::String summaryLine (const juce::String& path, const RenderStats& stats, SampleFormat format)
{
    // An integer file clips what the instrument put out above full scale.
    const bool clipped = stats.peak > 1.0f && format != SampleFormat::float32;
    return shownPath (path) + "  " + juce::String (stats.seconds, 2) + " s"
           + "  peak " + describeLevel (stats.peak) + (clipped ? " clipped" : "")
           + "  rms " + describeLevel (stats.rms);
}

/** Renders one file. The output is opened first, so that an unwritable path
    fails before any time is spent rendering. */
juce::Result renderJob (const Job& job,
                        const juce::MidiMessageSequence& sequence,
                        const Options& options,
                        const juce::MemoryBlock& state)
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

    const auto stats = renderTo (processor, sequence, sampleRate, options.blockSize,
                                 [&] (const juce::AudioBuffer<float>& block, int numSamples)
                                 {
                                     if (Interruption::pendingSignal() != 0 || ! wav.write (block, numSamples))
                                         return false;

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

    if (const auto committed = wav.commit(); committed.failed())
        return committed;

    if (! options.quiet)
    {
        // Standard output may be carrying the audio or the state itself.
        const bool outputTaken = isStandardOutput (job.target)
                                 || (options.saveStatePath.isNotEmpty() && isStandardOutput (options.saveStatePath));
        auto& summary = outputTaken ? std::cerr : std::cout;
        summary << summaryLine (job.target, *stats, options.sampleFormat) << std::endl;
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

juce::Result writeState (const juce::String& path, const juce::MemoryBlock& state)
{
    OutputTarget target;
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
        return juce::Result::fail ("cannot write " + path + ": writing failed (is the disk full?)");

    return target.commit();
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

    const auto extent = estimateExtent (sequence.getEndTime(), instrument.getTailLengthSeconds(),
                                        (double) options.sampleRateHz, options.sampleFormat);
    if (const auto room = checkRoomFor (jobs, extent); room.failed())
        return reportError (room.getErrorMessage(), exitRenderFailed);

    if (folderToCreate.has_value())
        if (const auto created = folderToCreate->createDirectory(); created.failed())
            return reportError ("cannot create " + folderToCreate->getFullPathName() + ": " + created.getErrorMessage(), exitRenderFailed);

    // Taken before rendering: a Program Change in the MIDI file moves the instrument on.
    juce::MemoryBlock savedState;
    if (options.saveStatePath.isNotEmpty())
        instrument.getStateInformation (savedState);

    for (const auto& job : jobs)
    {
        const auto rendered = renderJob (job, sequence, options, state);

        if (const int signal = Interruption::pendingSignal(); signal != 0)
        {
            reportError ("interrupted; " + shownPath (job.target) + " was left as it was", exitRenderFailed);
            return Interruption::exitStatusFor (signal);
        }

        if (rendered.failed())
            return reportError (rendered.getErrorMessage(), exitRenderFailed);
    }

    if (options.saveStatePath.isNotEmpty())
        if (const auto saved = writeState (resolve (options.saveStatePath), savedState); saved.failed())
            return reportError (saved.getErrorMessage(), exitRenderFailed);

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
