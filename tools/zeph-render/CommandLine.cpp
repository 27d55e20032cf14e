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

std::optional<int> findProgram (const juce::String& name, const juce::StringArray& programNames)
{
    const auto key = [] (const juce::String& text)
    {
        juce::String letters;
        for (const auto c : text.toLowerCase())
            if (juce::CharacterFunctions::isLetterOrDigit (c))
                letters << juce::String::charToString (c);
        return letters;
    };

    const auto wanted = key (name);
    if (wanted.isEmpty())
        return std::nullopt;

    for (int index = 0; index < programNames.size(); ++index)
        if (key (programNames[index]) == wanted)
            return index;

    return std::nullopt;
}

ParseResult parseArguments (const juce::StringArray& args, const juce::StringArray& programNames)
{
    Options options;
    const int numPrograms = programNames.size();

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

    const auto storeOutput = [] (juce::String& destination)
    {
        return Store ([&destination] (const juce::String& value)
                      {
                          // A name without an extension (a device, a FIFO) gets WAV.
                          const auto name = value.fromLastOccurrenceOf ("/", false, false);
                          const auto dot = name.lastIndexOfChar ('.');
                          if (value != "-" && dot > 0 && ! name.substring (dot).equalsIgnoreCase (".wav"))
                              return "names a " + name.substring (dot) + " file, but only WAV files (.wav) are written: " + quoted (value);

                          destination = value;
                          return juce::String(); });
    };

    const auto storeProgram = Store ([&options, &programNames, numPrograms] (const juce::String& value)
                                     {
                                         if (const auto number = parseWholeNumber (value, 0, numPrograms - 1))
                                             options.program = *number;
                                         else if (const auto named = findProgram (value, programNames))
                                             options.program = *named;
                                         else
                                             return "expects a program number from 0 to " + juce::String (numPrograms - 1)
                                                    + " or a program name (see --list-programs), not " + quoted (value);
                                         return juce::String(); });

    const auto storeBits = Store ([&options] (const juce::String& value)
                                  {
                                      const std::pair<const char*, SampleFormat> formats[] = {
                                          { "16", SampleFormat::int16 }, { "24", SampleFormat::int24 }, { "32f", SampleFormat::float32 }
                                      };
                                      for (const auto& [name, format] : formats)
                                      {
                                          if (value.equalsIgnoreCase (name))
                                          {
                                              options.sampleFormat = format;
                                              return juce::String();
                                          }
                                      }
                                      return "expects 16, 24 or 32f (32-bit float), not " + quoted (value); });

    const auto storeSetting = Store ([&options] (const juce::String& value)
                                     {
                                         const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                                         const auto text = value.fromFirstOccurrenceOf ("=", false, false).trim();
                                         if (! value.containsChar ('=') || id.isEmpty() || text.isEmpty())
                                             return "expects ID=VALUE, for example cutoff=2.5kHz (see --list-params), not " + quoted (value);

                                         options.settings.emplace_back (id, text);
                                         return juce::String(); });

    const auto storeMaxLength = Store ([&options] (const juce::String& value)
                                       {
                                           if (const auto seconds = parseMaxLength (value))
                                           {
                                               options.maxLengthSeconds = *seconds;
                                               return juce::String();
                                           }
                                           return "expects a time with its unit, such as 90s, 20m or 2h (at most "
                                                  + juce::String ((int) (longestMaxLengthSeconds / 3600.0)) + "h), not " + quoted (value); });

    const std::pair<const char*, Store> valueOptions[] = {
        { "-o", storeOutput (options.outputPath) },
        { "--output", storeOutput (options.outputPath) },
        { "--midi", storePath (options.midiPath) },
        { "--all-programs", storePath (options.allProgramsDir) },
        { "--rate", storeNumber (options.sampleRateHz, minSampleRateHz, maxSampleRateHz,
                                 "a whole number of hertz from " + juce::String (minSampleRateHz) + " to " + juce::String (maxSampleRateHz)) },
        { "--block", storeNumber (options.blockSize, 1, maxBlockSize,
                                  "a whole number of samples from 1 to " + juce::String (maxBlockSize)) },
        { "--program", storeProgram },
        { "--bits", storeBits },
        { "--state", storePath (options.statePath) },
        { "--save-state", storePath (options.saveStatePath) },
        { "--set", storeSetting },
        { "--max-length", storeMaxLength },
    };

    const std::pair<const char*, bool*> flags[] = {
        { "--quiet", &options.quiet },
        { "-q", &options.quiet },
        { "--list-programs", &options.listPrograms },
        { "--list-params", &options.listParams },
    };

    // -o and --output are one setting, so giving both counts as a repeat;
    // --set is the one option meant to be given many times.
    const auto settingName = [] (const juce::String& option)
    { return option == "--output" ? juce::String ("-o") : option; };
    std::set<juce::String> seen;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (const auto* flag = std::find_if (std::begin (flags), std::end (flags), [&arg] (const auto& entry)
                                             { return arg == entry.first; });
            flag != std::end (flags))
        {
            *flag->second = true;
            continue;
        }

        const auto* match = std::find_if (std::begin (valueOptions), std::end (valueOptions),
                                          [&arg] (const auto& entry)
                                          { return arg == entry.first; });

        if (match == std::end (valueOptions))
        {
            if (arg.startsWith ("-"))
                return { std::nullopt, "unknown option " + quoted (arg) + " (try --help)" };

            return { std::nullopt, "unexpected argument " + quoted (arg) + " (try --help)" };
        }

        if (arg != "--set" && ! seen.insert (settingName (arg)).second)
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

    if (options.allProgramsDir.isNotEmpty() && options.saveStatePath.isNotEmpty())
        return { std::nullopt, "--all-programs renders a state per program and cannot be combined with --save-state" };

    if (options.outputPath == "-" && options.saveStatePath == "-")
        return { std::nullopt, "-o - and --save-state - cannot both go to standard output" };

    return { options, {} };
}

juce::String usageText (int numPrograms)
{
    return juce::String (
               "Usage: zeph-render [options]\n"
               "Renders a MIDI performance through KOLT ZEPH into a stereo WAV file.\n"
               "\n"
               "Input and output\n"
               "  --midi FILE          play this Standard MIDI File (all tracks, tempo map honoured)\n"
               "                       instead of the built-in demo phrase; its Program Change\n"
               "                       messages select factory programs as the piece plays\n"
               "  -o, --output FILE    the WAV file to write (default: out/demo.wav; the out\n"
               "                       folder is created for the default only). '-' writes to\n"
               "                       standard output; a device or FIFO is written into, a\n"
               "                       link's target is replaced and the link kept\n"
               "  --all-programs DIR   write one file per factory program into DIR,\n"
               "                       named NN-program-name.wav\n"
               "  --bits 16|24|32f     sample format: 16-bit (with TPDF dither), 24-bit (default)\n"
               "                       or 32-bit float\n"
               "  --rate HZ            sample rate, 22050 to 192000 (default 48000)\n"
               "  --block N            block size in samples, 1 to 8192 (default 512)\n"
               "  --max-length TIME    refuse a MIDI file whose last event comes later than\n"
               "                       this (default 1h): a damaged file can seem to last for\n"
               "                       days. A time with its unit: 350ms, 2.5s, 20m or 20min, 3h\n"
               "\n"
               "Sound\n"
               "  --program P          start from factory program P: a number (0 to LAST)\n"
               "                       or a name, in any case (see --list-programs)\n"
               "  --set ID=VALUE       set a parameter, in its own units (see --list-params);\n"
               "                       repeatable. 2.5kHz, \"2.5 kHz\", 2.5k and 2500 are the same\n"
               "                       cutoff; bare numbers are in %, Hz, ms or dB\n"
               "  --state FILE         start from a state saved by --save-state (or a host)\n"
               "  --save-state FILE    write the instrument's state once the options above are\n"
               "                       applied: the bytes a host saves\n"
               "                       Applied in this order: --state, --program, each --set.\n"
               "\n"
               "Information\n"
               "  --list-programs      print the factory programs' numbers and names\n"
               "  --list-params        print each parameter's ID, name, range and default\n"
               "  -q, --quiet          no progress line and no summary; errors only\n"
               "  -h, --help           show this text\n"
               "\n"
               "On a terminal a progress line is shown on standard error. After the last MIDI\n"
               "event every note and pedal is released and rendering goes on until the sound\n"
               "has died away, for at most the instrument's tail plus 1 s. A render that the\n"
               "output's file system has no room for is refused before it starts. Ctrl-C stops\n"
               "the render and leaves any earlier output file as it was.\n"
               "\n"
               "Examples\n"
               "  zeph-render --midi song.mid -o song.wav\n"
               "  zeph-render --midi song.mid --program wobble --rate 44100 -o wobble.wav\n"
               "  zeph-render --midi song.mid --set cutoff=2.5kHz --set release=350ms -o dark.wav\n"
               "  zeph-render --program 3 --set volume=-6dB --save-state mine.state -o try.wav\n"
               "  zeph-render --midi song.mid --state mine.state --bits 16 -o song-16.wav\n"
               "  zeph-render --midi song.mid -o - | aplay\n"
               "  zeph-render --all-programs out/programs\n")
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
