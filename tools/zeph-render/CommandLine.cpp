/*
 * Turns the renderer's command-line words into an Options value or a one-line reason, and supplies
 * the help, version and per-program file-name texts. parseArguments answers --help and --version
 * before anything else, whatever else is on the line. Otherwise it walks the words left to right:
 * flags are set directly, and each value option hands the word after it to a Store callback that
 * writes into the shared Options or returns the problem as text. The first problem ends parsing,
 * and once the walk is done, combinations that conflict are refused. explainBareArgument turns a
 * stray file name into the option that was probably meant.
 */
#include "CommandLine.h"

#include "Params.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include <sys/stat.h>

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

        // Leading zeros are accepted, so "0512" reads as 512 and passes the --block range.
        const int value = text.getIntValue();
        // When min is above max, nothing is accepted. With no programs, --program checks against
        // [0, -1], so every number falls through to the name lookup.
        if (value < min || value > max)
            return std::nullopt;

        return value;
    }

    /** A sample rate spelled as --set reads a frequency (44100, 44100Hz,
        44.1k, "44.1 kHz"), which must come to a whole number of hertz within
        [min, max]: a fraction of a hertz is no rate a WAV header can hold. */
    std::optional<int> parseSampleRate (const juce::String& text, int min, int max)
    {
        // Params::valueFromText reads the units. Here only its float result is checked: it must
        // lie within [min, max] and have no fraction left.
        const auto hertz = Params::valueFromText (Params::Unit::frequency, text);
        if (! hertz.has_value() || *hertz < (float) min || *hertz > (float) max || *hertz != std::round (*hertz))
            return std::nullopt;

        // The text is read in floats, where a fraction of a hertz at these
        // rates can round to a whole number ("48000.001"); the number as
        // written is looked at again in doubles.
        const auto written = text.trim().initialSectionContainingOnly ("0123456789.").getDoubleValue()
                             * (text.containsIgnoreCase ("k") ? 1000.0 : 1.0);
        // Any "k" anywhere in the text (k, kHz) multiplies by 1000. "44.1k" gives 44.1 × 1000,
        // which lands a hair off 44100 in doubles, and the 1e-6 tolerance absorbs that;
        // "48000.001" is 0.001 off and is refused.
        if (std::abs (written - std::round (written)) > 1.0e-6)
            return std::nullopt;

        // *hertz is whole and within the range here, so the cast loses nothing.
        return (int) *hertz;
    }

    // For messages only: unlike shellWord, a quote inside text is left as it is.
    juce::String quoted (const juce::String& text)
    {
        return "'" + text + "'";
    }

    /** text as one shell word, quoted only when it has to be, so that a
        suggested command can be pasted back as it is shown. */
    juce::String shellWord (const juce::String& text)
    {
        // Text made only of these characters needs no quoting in a POSIX shell. Empty text falls
        // through and is shown as ''.
        if (text.isNotEmpty() && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.,/+=:@%"))
            return text;

        // Each ' becomes '\'' (close the quote, add an escaped quote, reopen), so it's is shown as
        // 'it'\''s'.
        return "'" + text.replace ("'", "'\\''") + "'";
    }

    bool hasExtension (const juce::String& path, std::initializer_list<const char*> extensions)
    {
        // Only the last path component counts, and it must be longer than the extension:
        // "song.MID" matches, but ".mid" alone does not.
        const auto name = path.fromLastOccurrenceOf ("/", false, false);
        return std::any_of (extensions.begin(), extensions.end(), [&name] (const char* extension)
                            { return name.length() > (int) std::strlen (extension) && name.endsWithIgnoreCase (extension); });
    }

    /** A file that starts as a Standard MIDI File does, whatever its name. */
    bool isExistingMidiFile (const juce::String& path)
    {
        // Only a regular file is opened: a FIFO or a terminal named by
        // mistake would hold the command line waiting for input.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        // stat follows symbolic links, so a link to a regular MIDI file is still recognised.
        struct stat info = {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return false;

        juce::FileInputStream stream (file);
        char header[4] = {};
        // A file shorter than four bytes, or one that cannot be opened, counts as not MIDI.
        return stream.openedOk() && stream.read (header, 4) == 4 && std::memcmp (header, "MThd", 4) == 0;
    }

    /** Why a word that is not an option cannot be used, with the option the
        user most likely meant: input and output are always named by an
        option, and a bare file name is the commonest slip. */
    juce::String explainBareArgument (const juce::String& arg, const juce::StringArray& args)
    {
        const auto refused = "unexpected argument " + quoted (arg);

        // The cheap extension test runs first, so the file is opened only for names without a MIDI
        // extension. The suggestion changes when --midi already appears anywhere among the words.
        if (hasExtension (arg, { ".mid", ".midi", ".smf" }) || isExistingMidiFile (arg))
            return refused + (args.contains ("--midi") ? "; --midi takes one MIDI file, and one is named already" : "; to render a MIDI file, use --midi " + shellWord (arg));

        // -o and --output are the same option, so either one already present changes the hint.
        if (hasExtension (arg, { ".wav" }))
            return refused + (args.contains ("-o") || args.contains ("--output") ? "; -o takes one WAV file, and one is named already" : "; to write into a WAV file, use -o " + shellWord (arg));

        return refused + " (try --help)";
    }
} // namespace

// Both sides are reduced to lower-case letters and digits before comparing, so "Square-Bite" finds
// "square bite". When two programs reduce to the same key, the lower index wins.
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
    // A name with no letters or digits, such as "--", would otherwise match any program whose name
    // also reduces to nothing.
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

    // --help is tested before --version, so a line with both shows the help.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        options.showHelp = true;
        return { options, {} };
    }

    // As with --help, a version asked for is given whatever else is on the line.
    if (args.contains ("--version"))
    {
        options.showVersion = true;
        return { options, {} };
    }

    // Each option that takes a value stores it or explains why it cannot.
    using Store = std::function<juce::String (const juce::String&)>;

    // Every Store captures references into options, so these callbacks are only valid while this
    // call is running, which is the only place they are used.
    const auto storePath = [] (juce::String& destination)
    {
        return Store ([&destination] (const juce::String& value)
                      {
                          destination = value;
                          return juce::String(); });
    };

    // Shared by every bounded whole-number option; expectation is the wording of its error
    // message.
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
                          // dot must be above 0, so a leading-dot name such as ".take" counts as
                          // having no extension. "-" (standard output) is never checked.
                          const auto dot = name.lastIndexOfChar ('.');
                          // "out.mp3" is refused, while "/dev/null" and "take.2/out" have no
                          // extension in their last component and are taken as given.
                          if (value != "-" && dot > 0 && ! name.substring (dot).equalsIgnoreCase (".wav"))
                              return "names a " + name.substring (dot) + " file, but only WAV files (.wav) are written: " + quoted (value);

                          destination = value;
                          return juce::String(); });
    };

    const auto storeRate = Store ([&options] (const juce::String& value)
                                  {
                                      if (const auto rate = parseSampleRate (value, minSampleRateHz, maxSampleRateHz))
                                      {
                                          options.sampleRateHz = *rate;
                                          return juce::String();
                                      }
                                      return "expects a whole number of hertz from " + juce::String (minSampleRateHz) + " to " + juce::String (maxSampleRateHz)
                                             + " (44100, 44.1k or 44.1kHz), not " + quoted (value); });

    // A number is tried before a name. With 16 programs, "15" is an index, while "16" is looked up
    // as a name.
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
                                      // The match ignores case, so "32F" is read as 32-bit float.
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
                                         // The value is split at the first '=', so "x=a=b" sets x
                                         // to "a=b". Whether the ID and value are usable is only
                                         // checked when the settings are applied to the
                                         // instrument.
                                         const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                                         const auto text = value.fromFirstOccurrenceOf ("=", false, false).trim();
                                         if (! value.containsChar ('=') || id.isEmpty() || text.isEmpty())
                                             return "expects ID=VALUE, for example cutoff=2.5kHz (see --list-params), not " + quoted (value);

                                         options.settings.emplace_back (id, text);
                                         return juce::String(); });

    // parseMaxLength does the reading. The limit in the message is longestMaxLengthSeconds cut
    // down to whole hours.
    const auto storeMaxLength = Store ([&options] (const juce::String& value)
                                       {
                                           if (const auto seconds = parseMaxLength (value))
                                           {
                                               options.maxLengthSeconds = *seconds;
                                               return juce::String();
                                           }
                                           return "expects a time with its unit, such as 90s, 20m or 2h (at most "
                                                  + juce::String ((int) (longestMaxLengthSeconds / 3600.0)) + "h), not " + quoted (value); });

    // Matched by exact word. -o and --output share one Store writing to outputPath.
    const std::pair<const char*, Store> valueOptions[] = {
        { "-o", storeOutput (options.outputPath) },
        { "--output", storeOutput (options.outputPath) },
        { "--midi", storePath (options.midiPath) },
        { "--all-programs", storePath (options.allProgramsDir) },
        { "--rate", storeRate },
        { "--block", storeNumber (options.blockSize, 1, maxBlockSize,
                                  "a whole number of samples from 1 to " + juce::String (maxBlockSize)) },
        { "--program", storeProgram },
        { "--bits", storeBits },
        { "--state", storePath (options.statePath) },
        { "--save-state", storePath (options.saveStatePath) },
        { "--set", storeSetting },
        { "--max-length", storeMaxLength },
    };

    // Flags are never entered in seen, so repeating one is harmless.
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
    // Holds each value option already used, under its settingName, so "-o a --output b" is caught
    // as a repeat.
    std::set<juce::String> seen;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Flags are tried first. They take no value, so the loop moves straight to the next word.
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
            // A lone "-" arrives here too. It is accepted only as the value of -o.
            if (arg.startsWith ("-"))
                return { std::nullopt, "unknown option " + quoted (arg) + " (try --help)" };

            return { std::nullopt, explainBareArgument (arg, args) };
        }

        // The repeat check comes before the value check, so a second -o is refused even when its
        // value is missing.
        if (arg != "--set" && ! seen.insert (settingName (arg)).second)
            return { std::nullopt, arg + " is given more than once" };

        // The next word is taken as the value whatever it looks like, so "-o --quiet" names a file
        // called --quiet rather than setting the flag.
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return { std::nullopt, arg + " needs a value" };

        // ++i consumes the value, so the loop resumes at the word after it. Every problem message
        // is prefixed with the option as typed.
        if (const auto problem = match->second (args[++i]); problem.isNotEmpty())
            return { std::nullopt, arg + " " + problem };
    }

    // These checks run after the whole line is read, so the conflicts are found whatever order the
    // options were given in.
    if (options.allProgramsDir.isNotEmpty() && options.outputPath.isNotEmpty())
        return { std::nullopt, "--all-programs names its own output files and cannot be combined with -o" };

    if (options.allProgramsDir.isNotEmpty() && options.program.has_value())
        return { std::nullopt, "--all-programs renders every program and cannot be combined with --program" };

    if (options.allProgramsDir.isNotEmpty() && options.saveStatePath.isNotEmpty())
        return { std::nullopt, "--all-programs renders a state per program and cannot be combined with --save-state" };

    // "-" means standard output for both options, and the two byte streams cannot share it.
    if (options.outputPath == "-" && options.saveStatePath == "-")
        return { std::nullopt, "-o - and --save-state - cannot both go to standard output" };

    return { options, {} };
}

// "LAST" appears once in the text, in capitals, and replace is case-sensitive, so only the
// --program range changes. With 16 programs it reads "0 to 15".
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
               "                       standard output (not a terminal: pipe it); a device or\n"
               "                       FIFO is written into, a link's target is replaced and\n"
               "                       the link kept\n"
               "  --all-programs DIR   write one file per factory program into DIR,\n"
               "                       named NN-program-name.wav\n"
               "  --bits 16|24|32f     sample format: 16-bit (with TPDF dither), 24-bit (default)\n"
               "                       or 32-bit float\n"
               "  --rate HZ            sample rate, 22050 to 192000 (default 48000); 44100,\n"
               "                       44.1k and 44.1kHz are the same rate\n"
               "  --block N            block size in samples, 1 to 8192 (default 512)\n"
               "  --max-length TIME    refuse a MIDI file whose last event comes later than\n"
               "                       this (default 1h): a damaged file can seem to last for\n"
               "                       days. A time with its unit: 350ms, 2.5s, 20m or 20min, 3h\n"
               "\n"
               "Sound\n"
               "  --program P          start from factory program P: a number (0 to LAST)\n"
               "                       or a name, in any case (see --list-programs)\n"
               "  --set ID=VALUE       set a parameter, named by its ID or its name in any case\n"
               "                       (envamt, \"Env Amount\"), in its own units (see\n"
               "                       --list-params); repeatable. 2.5kHz, \"2.5 kHz\", 2.5k\n"
               "                       and 2500 are the same cutoff; bare numbers are in %,\n"
               "                       Hz, ms or dB\n"
               "  --state FILE         start from a state saved by --save-state (or a host)\n"
               "  --save-state FILE    write the instrument's state once the options above are\n"
               "                       applied: the bytes a host saves. A WAV is never\n"
               "                       replaced unless its state was written\n"
               "                       Applied in this order: --state, --program, each --set.\n"
               "\n"
               "Information\n"
               "  --list-programs      print the factory programs' numbers and names\n"
               "  --list-params        print each parameter's ID, name, range and default\n"
               "  -q, --quiet          no progress line, summary or warnings; errors only\n"
               "  -h, --help           show this text\n"
               "  --version            print the version and the licence\n"
               "\n"
               "On a terminal a progress line is shown on standard error. After the last MIDI\n"
               "event every note and pedal is released and rendering goes on until the sound\n"
               "has died away, for at most the instrument's tail plus 1 s. Every output is\n"
               "checked, and a render that the output's file system has no room for is\n"
               "refused, before it starts. Ctrl-C stops the render and leaves any earlier\n"
               "output file as it was. A file that clipped gets a line on how to avoid it.\n"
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

juce::String versionText()
{
    // JucePlugin_VersionString must expand to a string literal, because it is joined to the
    // literals around it at compile time.
    return juce::String ("KOLT ZEPH zeph-render " JucePlugin_VersionString "\n"
                         "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>\n");
}

// The name is lower-cased and each run of other characters becomes one dash between words, with
// none kept at the ends. ASCII letters and digits are kept, and any other character, accented
// letters included, acts as a separator.
juce::String fileNameForProgram (int index, const juce::String& programName)
{
    juce::String slug;
    bool pendingDash = false;

    for (const auto c : programName.toLowerCase())
    {
        // The c < 128 test keeps file names ASCII even when isLetterOrDigit accepts a wider
        // letter.
        if (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
        {
            // A dash is written only before the next kept character and never at the start, so
            // leading, trailing and repeated separators vanish.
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

    // A name with nothing kept, such as "!!!", still gets a usable file name.
    if (slug.isEmpty())
        slug = "program";

    // The index is padded to two digits, so 3 with "  Square  Bite! " gives "03-square-bite.wav";
    // an index of 100 or more is not cut.
    return juce::String (index).paddedLeft ('0', 2) + "-" + slug + ".wav";
}
} // namespace ZephRender
