#include "CommandLine.h"

#include <algorithm>
#include <functional>
#include <set>

namespace ZephRender
{
namespace
{
    /** A whole decimal number within [min, max]; anything else (signs, units,
        fractions, overflow) is refused rather than guessed at. */
    std::optional<int> parseWholeNumber (const juce::String& text, int min, int max)
    {
        // Nine digits cannot overflow an int, and every accepted range is far smaller.
        if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        const int value = text.getIntValue();
        if (value < min || value > max)
            return std::nullopt;

        return value;
    }

    juce::String quoted (const juce::String& text)
    {
        return "'" + text + "'";
    }
} // namespace

ParseResult parseArguments (const juce::StringArray& args, int numPrograms)
{
    Options options;

    if (args.contains ("--help") || args.contains ("-h"))
    {
        options.showHelp = true;
        return { options, {} };
    }

    // Each option that takes a value stores it or explains why it cannot.
    using Store = std::function<juce::String (const juce::String&)>;

    const auto storePath = [] (juce::String& destination)
    {
        return Store ([&destination] (const juce::String& value)
                      {
                          destination = value;
                          return juce::String(); });
    };

    const auto storeNumber = [] (auto& destination, int min, int max, const juce::String& expectation)
    {
        return Store ([&destination, min, max, expectation] (const juce::String& value)
                      {
                          if (const auto number = parseWholeNumber (value, min, max))
                          {
                              destination = *number;
                              return juce::String();
                          }
                          return "expects " + expectation + ", not " + quoted (value); });
    };

    const std::pair<const char*, Store> valueOptions[] = {
        { "-o", storePath (options.outputPath) },
        { "--output", storePath (options.outputPath) },
        { "--midi", storePath (options.midiPath) },
        { "--all-programs", storePath (options.allProgramsDir) },
        { "--rate", storeNumber (options.sampleRateHz, minSampleRateHz, maxSampleRateHz,
                                 "a whole number of hertz from " + juce::String (minSampleRateHz) + " to " + juce::String (maxSampleRateHz)) },
        { "--block", storeNumber (options.blockSize, 1, maxBlockSize,
                                  "a whole number of samples from 1 to " + juce::String (maxBlockSize)) },
        { "--program", storeNumber (options.program, 0, numPrograms - 1,
                                    "a program number from 0 to " + juce::String (numPrograms - 1)) },
    };

    // -o and --output are one setting, so giving both counts as a repeat.
    const auto settingName = [] (const juce::String& option)
    { return option == "--output" ? juce::String ("-o") : option; };
    std::set<juce::String> seen;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto* match = std::find_if (std::begin (valueOptions), std::end (valueOptions),
                                          [&arg] (const auto& entry)
                                          { return arg == entry.first; });

        if (match == std::end (valueOptions))
        {
            if (arg.startsWith ("-"))
                return { std::nullopt, "unknown option " + quoted (arg) + " (try --help)" };

            return { std::nullopt, "unexpected argument " + quoted (arg) + " (try --help)" };
        }

        if (! seen.insert (settingName (arg)).second)
            return { std::nullopt, arg + " is given more than once" };

        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return { std::nullopt, arg + " needs a value" };

        if (const auto problem = match->second (args[++i]); problem.isNotEmpty())
            return { std::nullopt, arg + " " + problem };
    }

    if (options.allProgramsDir.isNotEmpty() && options.outputPath.isNotEmpty())
        return { std::nullopt, "--all-programs names its own output files and cannot be combined with -o" };

    if (options.allProgramsDir.isNotEmpty() && options.program.has_value())
        return { std::nullopt, "--all-programs renders every program and cannot be combined with --program" };

    return { options, {} };
}

juce::String usageText (int numPrograms)
{
    return juce::String (
               "Usage: zeph-render [options]\n"
               "Renders a MIDI performance through KOLT ZEPH into a 24-bit stereo WAV file.\n"
               "\n"
               "  --midi FILE          play this Standard MIDI File (all tracks, tempo map honoured)\n"
               "                       instead of the built-in demo phrase\n"
               "  -o, --output FILE    the WAV file to write (default: out/demo.wav; the out\n"
               "                       folder is created for the default only)\n"
               "  --program N          start from factory program N (0 to LAST)\n"
               "  --all-programs DIR   write one file per factory program into DIR,\n"
               "                       named NN-program-name.wav\n"
               "  --rate HZ            sample rate, 22050 to 192000 (default 48000)\n"
               "  --block N            block size in samples, 1 to 8192 (default 512)\n"
               "  -h, --help           show this text\n"
               "\n"
               "After the last MIDI event every note and pedal is released and rendering goes\n"
               "on until the sound has died away, for at most the instrument's tail plus 1 s.\n")
        .replace ("LAST", juce::String (numPrograms - 1));
}

juce::String fileNameForProgram (int index, const juce::String& programName)
{
    juce::String slug;
    bool pendingDash = false;

    for (const auto c : programName.toLowerCase())
    {
        if (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
        {
            if (pendingDash && slug.isNotEmpty())
                slug << '-';

            slug << juce::String::charToString (c);
            pendingDash = false;
        }
        else
        {
            pendingDash = true;
        }
    }

    if (slug.isEmpty())
        slug = "program";

    return juce::String (index).paddedLeft ('0', 2) + "-" + slug + ".wav";
}
} // namespace ZephRender
