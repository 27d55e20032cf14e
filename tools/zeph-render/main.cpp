#include "CommandLine.h"
#include "DemoPhrase.h"
#include "MidiFileLoader.h"
#include "OfflineRenderer.h"
#include "WavFileWriter.h"

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
using namespace ZephRender;

constexpr int exitRenderFailed = 1;
constexpr int exitBadArguments = 2;

/** One output file and the program it is played with. */
struct Job
{
    std::optional<int> program;
    juce::File target;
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

juce::String summaryLine (const juce::File& file, const RenderStats& stats)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto shownPath = file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();

    // A 24-bit file clips what the instrument put out above full scale.
    return shownPath + "  " + juce::String (stats.seconds, 2) + " s"
           + "  peak " + describeLevel (stats.peak) + (stats.peak > 1.0f ? " clipped" : "")
           + "  rms " + describeLevel (stats.rms);
}

/** Renders one file. The output is opened first, so that an unwritable path
    fails before any time is spent rendering. */
juce::Result renderJob (const Job& job, const juce::MidiMessageSequence& sequence, const Options& options)
{
    WavFileWriter wav;
    const auto sampleRate = (double) options.sampleRateHz;

    if (const auto opened = wav.open (job.target, sampleRate); opened.failed())
        return opened;

    // A fresh instrument per file, so that every file sounds the same however it was asked for.
    ZephProcessor processor;
    if (job.program.has_value())
        processor.setCurrentProgram (*job.program);

    const auto stats = renderTo (processor, sequence, sampleRate, options.blockSize,
                                 [&wav] (const juce::AudioBuffer<float>& block, int numSamples)
                                 { return wav.write (block, numSamples); });

    // On either failure the writer's destructor removes the partial file.
    if (! stats.has_value())
        return juce::Result::fail ("cannot write " + job.target.getFullPathName() + ": writing failed (is the disk full?)");

    if (const auto committed = wav.commit(); committed.failed())
        return committed;

    std::cout << summaryLine (job.target, *stats) << std::endl;
    return juce::Result::ok();
}

int run (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    ZephProcessor programs; // asked only for the factory program list
    const int numPrograms = programs.getNumPrograms();

    const auto parsed = parseArguments (args, numPrograms);
    if (! parsed.options.has_value())
        return reportError (parsed.error, exitBadArguments);

    const auto& options = *parsed.options;
    if (options.showHelp)
    {
        std::cout << usageText (numPrograms);
        return 0;
    }

    juce::MidiMessageSequence sequence;
    if (options.midiPath.isEmpty())
        sequence = makeDemoPhrase();
    else if (const auto loaded = loadMidiFile (cwd.getChildFile (options.midiPath), sequence); loaded.failed())
        return reportError (loaded.getErrorMessage(), exitRenderFailed);

    std::vector<Job> jobs;

    if (options.allProgramsDir.isNotEmpty())
    {
        const auto folder = cwd.getChildFile (options.allProgramsDir);
        if (folder.existsAsFile())
            return reportError ("cannot write into " + folder.getFullPathName() + ": it is a file", exitRenderFailed);

        if (const auto created = folder.createDirectory(); created.failed())
            return reportError ("cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage(), exitRenderFailed);

        for (int index = 0; index < numPrograms; ++index)
            jobs.push_back ({ index, folder.getChildFile (fileNameForProgram (index, programs.getProgramName (index))) });
    }
    else
    {
        const bool useDefault = options.outputPath.isEmpty();
        const auto target = cwd.getChildFile (useDefault ? juce::String (defaultOutputPath) : options.outputPath);

        // Only the default folder is made here; a folder the user names must exist.
        if (useDefault)
        {
            const auto folder = target.getParentDirectory();
            if (const auto created = folder.createDirectory(); created.failed())
                return reportError ("cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage(), exitRenderFailed);
        }

        jobs.push_back ({ options.program, target });
    }

    for (const auto& job : jobs)
        if (const auto rendered = renderJob (job, sequence, options); rendered.failed())
            return reportError (rendered.getErrorMessage(), exitRenderFailed);

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter state runs timers, which need the message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        return run (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const std::exception& e)
    {
        return reportError (e.what(), exitRenderFailed);
    }
}
