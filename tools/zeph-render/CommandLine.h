#pragma once

#include "RenderLimits.h"
#include "SampleFormat.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace ZephRender
{
/** What one run of the renderer is asked to do. Paths are kept as typed, so
    relative ones resolve against the working directory of the run. */
struct Options
{
    juce::String midiPath;       ///< empty: play the built-in demo phrase
    juce::String outputPath;     ///< empty: the default output file
    juce::String allProgramsDir; ///< non-empty: one file per factory program here
    int sampleRateHz = 48000;
    int blockSize = 512;
    std::optional<int> program; ///< factory program applied before rendering
    bool showHelp = false;
    bool showVersion = false;
    double maxLengthSeconds = defaultMaxLengthSeconds; ///< a MIDI file lasting longer is refused

    bool quiet = false; ///< no progress line and no summary
    bool listPrograms = false;
    bool listParams = false;
    SampleFormat sampleFormat = SampleFormat::int24;
    juce::String statePath;     ///< non-empty: start from this saved state
    juce::String saveStatePath; ///< non-empty: write the state here
    /** --set ID=VALUE in the order given: parameter ID and value text, as typed. */
    std::vector<std::pair<juce::String, juce::String>> settings;
};

/** Either options or a one-line reason why the arguments are unusable. */
struct ParseResult
{
    std::optional<Options> options;
    juce::String error;
};

constexpr int minSampleRateHz = 22050;
constexpr int maxSampleRateHz = 192000;
constexpr int maxBlockSize = 8192;

/** Where the demo goes when no output file is named. */
inline const char* const defaultOutputPath = "out/demo.wav";

/** Reads the arguments that follow the program name. --program takes an
    index into programNames or one of the names, case-insensitive. */
[[nodiscard]] ParseResult parseArguments (const juce::StringArray& args, const juce::StringArray& programNames);

/** The text printed for --help. */
[[nodiscard]] juce::String usageText (int numPrograms);

/** The text printed for --version: the name and version, then the licence. */
[[nodiscard]] juce::String versionText();

/** The index of the program called name, ignoring case, spaces and
    punctuation ("square bite", "Square-Bite"); nothing if none is. */
[[nodiscard]] std::optional<int> findProgram (const juce::String& name, const juce::StringArray& programNames);

/** "03-square-bite.wav": the program index, so files sort in program order,
    then the name reduced to lower-case letters, digits and single dashes. */
[[nodiscard]] juce::String fileNameForProgram (int index, const juce::String& programName);
} // namespace ZephRender
