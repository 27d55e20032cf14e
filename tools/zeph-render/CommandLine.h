#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

/** Reads the arguments that follow the program name. numPrograms bounds --program. */
[[nodiscard]] ParseResult parseArguments (const juce::StringArray& args, int numPrograms);

/** The text printed for --help. */
[[nodiscard]] juce::String usageText (int numPrograms);

/** "03-square-bite.wav": the program index, so files sort in program order,
    then the name reduced to lower-case letters, digits and single dashes. */
[[nodiscard]] juce::String fileNameForProgram (int index, const juce::String& programName);
} // namespace ZephRender
